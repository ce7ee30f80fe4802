#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// The settings file config.ini: sections in square brackets, one "key=value" line per key.
// Section and key names match without regard to letter case. Every write goes to the file at
// once; lines the program does not understand are kept as they are. Values are stored as UTF-8
// text without any escaping, so a Chinese value stays readable in the file.
class AppIni
{
public:
    explicit AppIni(QString path);

    const QString& path() const { return m_path; }
    // Reads the file again (after another process or window wrote it).
    void reload();
    // The reason the last write failed (empty after a good write).
    const QString& lastError() const { return m_lastError; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInt(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInt(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    // Several keys of one section in one write of the file: all of them or, on a failure, none.
    bool writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values);

    // One typed accessor per key.
    QString dataFolder() const { return readString(QStringLiteral("config"), QStringLiteral("ds")); }
    bool setDataFolder(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("ds"), v);
    }
    int backupSchedule() const { return readInt(QStringLiteral("config"), QStringLiteral("ibak"), 0); }
    bool setBackupSchedule(int v) { return writeInt(QStringLiteral("config"), QStringLiteral("ibak"), v); }
    QString lastOperatorName() const
    {
        return readString(QStringLiteral("Config"), QStringLiteral("CurOperName"));
    }
    bool setLastOperatorName(const QString& v)
    {
        return writeString(QStringLiteral("Config"), QStringLiteral("CurOperName"), v);
    }
    QString imeName() const { return readString(QStringLiteral("Config"), QStringLiteral("CurImeName")); }
    bool setImeName(const QString& v)
    {
        return writeString(QStringLiteral("Config"), QStringLiteral("CurImeName"), v);
    }
    bool autoNumbering() const { return readBool(QStringLiteral("sys"), QStringLiteral("bZDcode"), false); }
    bool setAutoNumbering(bool v) { return writeBool(QStringLiteral("sys"), QStringLiteral("bZDcode"), v); }
    bool remindAtStartup() const
    {
        return readBool(QStringLiteral("set"), QStringLiteral("awokeflag"), false);
    }
    bool setRemindAtStartup(bool v)
    {
        return writeBool(QStringLiteral("set"), QStringLiteral("awokeflag"), v);
    }
    int clientReminderDays() const { return readInt(QStringLiteral("set"), QStringLiteral("awokeday"), 0); }
    bool setClientReminderDays(int v)
    {
        return writeInt(QStringLiteral("set"), QStringLiteral("awokeday"), v);
    }
    int repairReminderDays() const { return readInt(QStringLiteral("set"), QStringLiteral("awokeday1"), 0); }
    bool setRepairReminderDays(int v)
    {
        return writeInt(QStringLiteral("set"), QStringLiteral("awokeday1"), v);
    }

    // Connection keys of [config]: driver "sqlite" (default) or "postgresql"; for PostgreSQL either
    // a libpq service name (pgservice) or host/port/database/user. Passwords stay in libpq's own
    // password file, never here.
    QString driver() const
    {
        return readString(QStringLiteral("config"), QStringLiteral("driver"), QStringLiteral("sqlite"))
            .trimmed()
            .toLower();
    }
    bool setDriver(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("driver"), v);
    }
    QString pgService() const { return readString(QStringLiteral("config"), QStringLiteral("pgservice")); }
    bool setPgService(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("pgservice"), v);
    }
    QString pgHost() const { return readString(QStringLiteral("config"), QStringLiteral("pghost")); }
    bool setPgHost(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("pghost"), v);
    }
    int pgPort() const { return readInt(QStringLiteral("config"), QStringLiteral("pgport"), 5432); }
    bool setPgPort(int v) { return writeInt(QStringLiteral("config"), QStringLiteral("pgport"), v); }
    QString pgDatabase() const { return readString(QStringLiteral("config"), QStringLiteral("pgdatabase")); }
    bool setPgDatabase(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("pgdatabase"), v);
    }
    QString pgUser() const { return readString(QStringLiteral("config"), QStringLiteral("pguser")); }
    bool setPgUser(const QString& v)
    {
        return writeString(QStringLiteral("config"), QStringLiteral("pguser"), v);
    }

private:
    struct Line {
        QString text; // the line as it stands in the file
        QString section; // the section it belongs to (as written)
        QString key; // empty for section headers, comments and lines that are not key=value
        QString value;
    };
    int findKey(const QString& section, const QString& key) const;
    void setInLines(const QString& section, const QString& key, const QString& value);
    bool save();

    QString m_path;
    QList<Line> m_lines;
    QString m_lastError;
};
