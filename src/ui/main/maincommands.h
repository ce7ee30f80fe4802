#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's commands, each a QAction created once with its caption, shortcut and permission
// code; menus, the toolbar and pop-up menus bind to these actions, so hiding an action hides every
// item bound to it.
class MainCommands : public QObject
{
    Q_OBJECT
public:
    // The five permission groups, each also a top-level menu.
    enum class Group { File, Edit, Output, Statistics, Data };

    struct Def {
        int code;
        Group group;
        const char16_t* caption;
    };
    // The 36 permission codes in table order.
    static const QList<Def>& permissionTable();

    explicit MainCommands(QWidget* owner);

    // ActionNNN for a permission code; nullptr for an unknown code.
    QAction* action(int code) const;
    // Any command by object name: "Action201", "Action901" … "Action906", "Action31",
    // "actClearEmpty" (清除客户空行), "actRelogin" (重新登录), "actExit" (退出系统),
    // "actToolbar", "actStatusbar", "actCalculator", "actNotepad", "actHelp", "actReadme",
    // "actWhatsNew", "actAbout", "actNavTree", "actFaq", "actTipOfDay", "actRefresh", "actClose".
    QAction* byName(const QString& objectName) const;

    // Builds the menu bar: 文件, 编辑, 输出, 统计, 数据, 视图, 工具, 帮助.
    void buildMenus(QMenuBar* bar);
    // The top-level menu of a group (after buildMenus).
    QMenu* groupMenu(Group group) const;

    // Hides or shows the commands for an operator: visible holds the codes the operator may use.
    // Dependants follow (清除客户空行 ← 501, Action901–906 ← 201–206, Action31 ← 301) and each group
    // menu is shown when at least one command of its group is visible.
    void applyPermissions(const QList<int>& visibleCodes);

private:
    QAction* add(const QString& objectName, const QString& caption);
    void setIcons();

    QWidget* m_owner;
    QHash<QString, QAction*> m_actions;
    QHash<int, QMenu*> m_groupMenus;
};
