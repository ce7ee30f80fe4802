/*
 * Maps each command name to a desktop-theme icon name and a QStyle standard pixmap. commandIcon
 * looks the name up in a table built once, tries the theme icon, and falls back to the style's
 * picture when the theme lacks it. An unknown name gives a null QIcon.
 */
#include "ui/shared/icons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace
{
// One table entry: the theme name to try first, and the standard pixmap to use when the theme has
// no icon of that name.
struct IconSource {
    QString themeName;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, IconSource>& iconSources()
{
    // The table is a function-local static, so it is built on the first call and shared by every
    // later one.
    static const QHash<QString, IconSource> sources {
        {u"new"_s, {u"document-new"_s, QStyle::SP_FileIcon}},
        {u"copy"_s, {u"edit-copy"_s, QStyle::SP_FileLinkIcon}},
        {u"edit"_s, {u"document-properties"_s, QStyle::SP_FileDialogInfoView}},
        {u"delete"_s, {u"edit-delete"_s, QStyle::SP_TrashIcon}},
        {u"first"_s, {u"go-first"_s, QStyle::SP_MediaSkipBackward}},
        {u"prior"_s, {u"go-previous"_s, QStyle::SP_ArrowLeft}},
        {u"next"_s, {u"go-next"_s, QStyle::SP_ArrowRight}},
        {u"last"_s, {u"go-last"_s, QStyle::SP_MediaSkipForward}},
        {u"print"_s, {u"document-print"_s, QStyle::SP_FileDialogListView}},
        {u"setup"_s, {u"document-page-setup"_s, QStyle::SP_FileDialogDetailedView}},
        {u"export"_s, {u"document-save-as"_s, QStyle::SP_DialogSaveButton}},
        {u"exit"_s, {u"application-exit"_s, QStyle::SP_DialogCloseButton}},
        {u"refresh"_s, {u"view-refresh"_s, QStyle::SP_BrowserReload}},
        {u"relogin"_s, {u"system-switch-user"_s, QStyle::SP_DialogResetButton}},
        {u"reminders"_s, {u"appointment-soon"_s, QStyle::SP_MessageBoxInformation}},
        {u"repairs"_s, {u"applications-engineering"_s, QStyle::SP_FileDialogContentsView}},
        {u"followups"_s, {u"call-start"_s, QStyle::SP_DialogYesButton}},
        {u"complaints"_s, {u"dialog-warning"_s, QStyle::SP_MessageBoxWarning}},
    };
    return sources;
}
} // namespace

QIcon commandIcon(const QString& name)
{
    const auto it = iconSources().constFind(name);
    if (it == iconSources().cend())
        return {};
    const QIcon themed = QIcon::fromTheme(it->themeName);
    // QIcon::fromTheme gives a null icon when the current theme has no such name. The style's
    // standard icon covers that case.
    return themed.isNull() ? QApplication::style()->standardIcon(it->fallback) : themed;
}
