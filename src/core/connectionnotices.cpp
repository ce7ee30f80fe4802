#include "core/connectionnotices.h"

#include <QTimer>
#include <utility>

namespace
{

// Failures reported this soon after the same notice was closed belong to the same action (every list of
// a window refreshing, a save and the refresh after it).
constexpr qint64 RepeatWindowMs = 2000;

} // namespace

ConnectionNotices::ConnectionNotices(Prompter& target)
    : m_target(target)
{
}

void ConnectionNotices::setPending(const QString& notice)
{
    m_pending = notice;
    // A failure nobody reported must not lend its notice to a later, unrelated message.
    if (!notice.isEmpty())
        QTimer::singleShot(0, &m_context, [this] { m_pending.clear(); });
}

void ConnectionNotices::clear()
{
    m_pending.clear();
    m_shown.clear();
}

int ConnectionNotices::message(const QString& text, MessKind kind)
{
    if (kind != MessKind::Error || m_pending.isEmpty())
        return m_target.message(text, kind);
    const QString notice = std::exchange(m_pending, {});
    if (notice == m_shown && (m_showing || m_sinceClosed.elapsed() < RepeatWindowMs)) {
        m_sinceClosed.restart();
        return 0;
    }
    m_shown = notice;
    m_showing = true;
    m_target.message(notice, MessKind::Error);
    m_showing = false;
    m_sinceClosed.restart();
    return 0;
}
