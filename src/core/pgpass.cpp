#include "core/pgpass.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace
{

// A field as libpq reads it: a backslash escapes the next character (a colon or a backslash).
QString escaped(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        if (c == u':' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// The first four fields of a line, unescaped; fewer than four for a comment or a line libpq skips.
QStringList keyFields(const QString& line)
{
    QStringList fields;
    if (line.startsWith(u'#'))
        return fields;
    QString current;
    for (qsizetype i = 0; i < line.size() && fields.size() < 4; ++i) {
        const QChar c = line.at(i);
        if (c == u'\\' && i + 1 < line.size()) {
            current += line.at(++i);
        } else if (c == u':') {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    return fields;
}

QString failure(const QString& path, const QString& reason)
{
    return u"无法写入密码文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString pgPassPath()
{
    const QString fromEnv = qEnvironmentVariable("PGPASSFILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::home().filePath(u".pgpass"_s);
}

bool writePgPassEntry(const QString& path, const PgPassEntry& entry, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = failure(path, reason);
        return false;
    };
    for (const QString& field : {entry.host, entry.port, entry.database, entry.user, entry.password}) {
        if (field.contains(u'\n') || field.contains(u'\r'))
            return fail(u"内容不能含有换行"_s);
    }

    QByteArray old;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return fail(current.errorString());
        old = current.readAll();
        current.close();
    }

    const QStringList key {entry.host, entry.port, entry.database, entry.user};
    const QString line = QStringList {escaped(entry.host), escaped(entry.port), escaped(entry.database),
        escaped(entry.user), escaped(entry.password)}
                             .join(u':');
    QByteArray data;
    bool replaced = false;
    const QList<QByteArray> lines = old.split('\n');
    // The piece after a final newline is no line of its own.
    const qsizetype count = (!lines.isEmpty() && lines.last().isEmpty()) ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray& text = lines.at(i);
        QString plain = QString::fromUtf8(text);
        if (plain.endsWith(u'\r'))
            plain.chop(1);
        if (keyFields(plain) == key) {
            if (replaced)
                continue; // a second line for the same entry would never be read
            data += line.toUtf8() + '\n';
            replaced = true;
        } else {
            data += text + '\n';
        }
    }
    if (!replaced)
        data += line.toUtf8() + '\n';

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Owner only from the start: the password is never readable by others, not even for a moment.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return fail(u"无法把文件权限设为只有本用户可读写"_s);
    return true;
}
