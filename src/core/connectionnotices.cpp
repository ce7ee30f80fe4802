#include "core/connectionnotices.h"

#include <QStringBuilder>
#include <QTimer>
#include <utility>

using namespace Qt::StringLiterals;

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

void ConnectionNotices::setPending(const QString& notice, Kind kind)
{
    m_pending = notice;
    m_kind = kind;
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
    if (m_kind != Kind::Instead) {
        // A message that quotes the reason already (an import's summary) does not get it twice.
        const QString full = text.contains(notice) ? text : text % u"\n\n"_s % notice;
        if (m_kind == Kind::FileReplaced && m_reconnect)
            offerReconnect(full);
        else
            m_target.message(full, MessKind::Error);
        return 0;
    }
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

void ConnectionNotices::offerReconnect(const QString& text)
{
    const QString question = text
        % u"\n\n重新连接：打开这个位置上现在的数据库文件。窗口中输入的内容仍然保留，重新连接后可以再保存一次。"_s;
    if (m_target.chooseAnswer(question, {u"重新连接"_s, u"暂不连接"_s}) != 0)
        return;
    QString why;
    if (m_reconnect(&why)) {
        m_target.message(u"已重新连接数据库文件。请再保存一次。"_s, MessKind::Information);
        return;
    }
    m_target.message(u"重新连接失败：%1"_s.arg(why), MessKind::Error);
}
