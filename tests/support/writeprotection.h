#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

// Takes the right to write a file or folder away for as long as the object lives, for real: by its
// permission bits for an ordinary user, and for root (whom permission bits do not bind) by the file
// system's unchangeable mark (chattr +i). ok() is false where neither holds; the caller then skips.
class WriteProtection
{
public:
    explicit WriteProtection(const QString& path)
        : m_path(path)
    {
        if (::geteuid() == 0) {
            m_marked = chattr(QStringLiteral("+i"));
        } else {
            m_permissions = QFile::permissions(path);
            QFile::setPermissions(path,
                m_permissions
                    & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        }
    }
    ~WriteProtection() { release(); }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    bool ok() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }
    void release()
    {
        if (m_marked)
            chattr(QStringLiteral("-i"));
        else if (m_permissions)
            QFile::setPermissions(m_path, m_permissions);
        m_marked = false;
        m_permissions = {};
    }

private:
    bool chattr(const QString& flag) const
    {
        QProcess p;
        p.start(QStringLiteral("chattr"), {flag, m_path});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_path;
    bool m_marked = false;
    QFile::Permissions m_permissions;
};
