#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class Database;
class QThread;

// Reads a list of names (the first column of a statement, blank names left out) on a thread and a
// connection of its own, so that a statement that takes long on a large archive never holds up the
// window that asked. A request supersedes every older one: only the newest gets an answer, and a
// request still waiting when a newer one comes is never run.
class NameListLoader : public QObject
{
    Q_OBJECT
public:
    explicit NameListLoader(Database& database, QObject* parent = nullptr);
    ~NameListLoader() override;
    NameListLoader(const NameListLoader&) = delete;
    NameListLoader& operator=(const NameListLoader&) = delete;

    // Asks for the names; gives the request's number, which the answer carries.
    quint64 request(const QString& sql, const QVariantMap& params = {});
    // The number of the newest request; its answer is still to come while pending() is true.
    quint64 newest() const { return m_newest.load(); }
    bool pending() const { return m_pending; }

Q_SIGNALS:
    // The answer to the newest request, on the thread that made it.
    void loaded(quint64 request, const QStringList& names);
    // The newest request failed (why: the engine's text).
    void failed(quint64 request, const QString& why);

private:
    struct Request {
        quint64 number = 0;
        QString sql;
        QVariantMap params;
    };
    void run(const QString& sourceConnection);
    void answer(quint64 number, bool ok, const QStringList& names, const QString& why);

    std::unique_ptr<QThread> m_thread;
    QString m_sourceConnection;
    std::atomic<quint64> m_newest {0};
    bool m_pending = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_next;
    bool m_stop = false;
};
