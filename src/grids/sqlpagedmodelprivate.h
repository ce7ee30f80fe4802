#pragma once

#include "grids/pageloader.h"
#include "grids/rowfinder.h"
#include "grids/sqlpagedmodel.h"

#include <QSet>
#include <atomic>
#include <optional>

// The model's own part of paging: the statement asked for against the rows shown (a generation each),
// when to load, and answering the view from the page cache. The SQL is built in pagedstatement and run
// off the user-interface thread by pageloader: one thread for the pages, one for the count and the
// sums, so that a long count never holds up the rows on screen. rowfinder searches the whole list.
struct SqlPagedModel::Private {
    // The rows the view sees.
    struct Shown {
        quint64 generation = 0;
        PagedStatement statement;
        int pageSize = DefaultPageSize;
        int count = 0;
        bool counted = true;
        int estimate = -1;
        PageCache pages;
        QSet<int> pending;
        QSet<int> failed;
        QHash<QString, double> sums; // by lower-cased field
        QList<int> columnField; // per model column, the field's index (-1: the statement lacks it)
        QList<int> keyFields; // the fields of the order keys that place every row (empty: none)
    };

    SqlPagedModel* q;
    std::atomic<quint64> newest {0}; // the generation of the statement and order asked for last
    PageLoader loader; // pages
    PageLoader totalsLoader; // count and footer sums, which take long on a long list, beside the pages
    struct {
        quint64 generation = 0;
        std::optional<int> count;
        QHash<QString, double> sums;
    } early; // a count and sums that came before their rows
    Shown shown;
    PagedStatement plan; // the statement and sort asked for last
    bool needCount = true;
    bool startQueued = false;
    bool loading = false; // an open of the newest generation is under way
    bool counting = false; // a count of the newest generation is under way
    bool autoColumns = true;
    int pageSize = DefaultPageSize;
    int cacheLimit = DefaultCacheLimit;
    QStringList sumFields;

    explicit Private(SqlPagedModel* model)
        : q(model)
        , loader(newest, [model, this] { notify(model); })
        , totalsLoader(newest, [model, this] { notify(model); })
    {
    }

    void notify(SqlPagedModel* model)
    {
        QMetaObject::invokeMethod(
            model, [this] { applyResults(); }, Qt::QueuedConnection);
    }

    Database& database() const { return q->m_database; }

    // A new generation; what still runs for an older one is stopped.
    quint64 newGeneration()
    {
        ++newest;
        loader.interruptOlder();
        totalsLoader.interruptOlder();
        return newest;
    }

    // Learns the statement's fields without reading any row.
    bool probe(PagedStatement& statement, QString* error);
    void report(const QString& sql, const QString& error);

    // The list becomes empty; the statement is kept so that a refresh can try again.
    void fail(const QString& error);

    // Loads after the caller's current step, so that a statement and its sort set together load once.
    void scheduleLoad();
    bool sameListShown() const;
    void startLoad();

    // The footer's fields as the statement names them.
    QStringList sumFieldsOf(const PagedStatement& statement) const;
    void postSums(quint64 generation, const PagedStatement& statement);
    void mapColumns();
    void applyResults();
    void failLoad(const LoadResult& r);
    void applyOpen(LoadResult& r);
    void applyCount(const LoadResult& r);
    void applySums(const LoadResult& r);
    void applyPage(LoadResult& r);

    // The cached page of a row; when it is not cached and request is set, asks the loader for it.
    const Rows* cachedPage(int row, bool request);

    // What is known around a page: the list's count and the keys of a neighbouring page in memory.
    PageRequest pageRequest(int page);

    // Asks the loader for a page, unless the rows shown are about to be replaced or the page is asked
    // for already or failed.
    void requestPage(int page);

    // The page of a row, read on the main connection when it is not cached.
    const Rows* loadedPage(int row);
    const QVariant* cell(const Rows* rows, int row, int field) const;
    int fieldOf(const QString& name) const { return fieldIndex(shown.statement.fields, name); }

    RowFinder finder() const;
};
