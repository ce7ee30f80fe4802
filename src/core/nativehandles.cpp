#include "core/nativehandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

namespace
{

// Qt's drivers name the handle's type after the engine's structure or its typedef, depending on the
// version.
void* handleOf(QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid())
        return nullptr;
    for (const char* name : typeNames) {
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<void* const*>(handle.constData());
    }
    return nullptr;
}

} // namespace

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    return static_cast<sqlite3*>(handleOf(db, {"sqlite3*"}));
}

pg_conn* postgresHandle(QSqlDatabase& db)
{
    return static_cast<pg_conn*>(handleOf(db, {"pg_conn*", "PGconn*", "PGconn *"}));
}
