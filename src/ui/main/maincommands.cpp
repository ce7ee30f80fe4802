/*
 * Creates each main-window command once as a QAction, stored by object name, from a fixed table of
 * permission codes plus named extras, and places them in the menu bar. The constructor fills
 * m_actions and then sets icons. buildMenus records each group's top-level menu in m_groupMenus,
 * so it must run before applyPermissions can hide group menus. applyPermissions shows or hides
 * each numbered action from the operator's codes, makes the dependent record-pane and export
 * commands follow their source codes, and hides a group menu when none of its codes is visible.
 * Lookups by code build the name "Action" plus the number, so action(201) finds "Action201".
 */
#include "ui/main/maincommands.h"

#include "ui/shared/icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringBuilder>
#include <QWidget>

using namespace Qt::StringLiterals;

// The table is a function-local static, built on first call and shared by the constructor,
// applyPermissions and outside callers. The hundreds digit matches the group: 1xx File, 2xx Edit,
// 3xx Output, 4xx Statistics, 5xx Data.
const QList<MainCommands::Def>& MainCommands::permissionTable()
{
    static const QList<Def> table {
        {101, Group::File, u"公司信息"},
        {102, Group::File, u"更改密码"},
        {103, Group::File, u"用户权限"},
        {104, Group::File, u"选项..."},
        {105, Group::File, u"区域..."},
        {106, Group::File, u"自定义设置"},
        {201, Group::Edit, u"新增"},
        {202, Group::Edit, u"修改"},
        {203, Group::Edit, u"删除"},
        {204, Group::Edit, u"排序..."},
        {205, Group::Edit, u"显示字段选择"},
        {206, Group::Edit, u"保存当前网格"},
        {207, Group::Edit, u"复制"},
        {208, Group::Edit, u"维护记录"},
        {209, Group::Edit, u"回访记录"},
        {210, Group::Edit, u"投诉记录"},
        {301, Group::Output, u"导出"},
        {302, Group::Output, u"报表设计"},
        {303, Group::Output, u"当前客户详细报表"},
        {304, Group::Output, u"当前客户统计列表"},
        {305, Group::Output, u"当前客户信封打印"},
        {306, Group::Output, u"客户信封标签打印"},
        {307, Group::Output, u"导出客户手机号码"},
        {308, Group::Output, u"打印当前销售单据"},
        {401, Group::Statistics, u"统计"},
        {402, Group::Statistics, u"业务提醒"},
        {403, Group::Statistics, u"工程客服明细统计"},
        {404, Group::Statistics, u"工程客服汇总统计"},
        {405, Group::Statistics, u"工程安装查询统计"},
        {406, Group::Statistics, u"工程赠品查询统计"},
        {407, Group::Statistics, u"工程售后回访统计"},
        {408, Group::Statistics, u"工程售后投诉统计"},
        {501, Group::Data, u"导入客户资料"},
        {502, Group::Data, u"系统数据清理"},
        {503, Group::Data, u"数据备份恢复"},
        {504, Group::Data, u"连接网络数据"},
    };
    return table;
}

MainCommands::MainCommands(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
    // Each table row becomes an action named "Action" followed by its code, e.g. 204 becomes
    // "Action204" with the caption 排序....
    for (const Def& def : permissionTable())
        add(u"Action"_s % QString::number(def.code), QString::fromUtf16(def.caption));
    // The record panes' commands, following 201–206 and 301.
    static const char16_t* const paneCaptions[]
        = {u"新增", u"修改", u"删除", u"排序...", u"显示字段选择", u"保存当前网格"};
    // i runs 0–5, giving "Action901" … "Action906". applyPermissions ties Action90n to code 200+n,
    // so these captions must stay in the same order as 201–206.
    for (int i = 0; i < 6; ++i)
        add(u"Action90"_s % QString::number(i + 1), QString::fromUtf16(paneCaptions[i]));
    // Action31 repeats 301 (导出) and takes its visibility in applyPermissions.
    add(u"Action31"_s, u"导出"_s);

    add(u"actClearEmpty"_s, u"清除客户空行"_s);
    add(u"actRelogin"_s, u"重新登录"_s);
    add(u"actExit"_s, u"退出系统"_s);
    add(u"actToolbar"_s, u"工具栏"_s)->setCheckable(true);
    add(u"actStatusbar"_s, u"状态栏"_s)->setCheckable(true);
    // Both view toggles start checked, matching the bars, which are visible at first. This happens
    // before the window connects toggled to setVisible, so no signal reaches the bars from here.
    byName(u"actToolbar"_s)->setChecked(true);
    byName(u"actStatusbar"_s)->setChecked(true);
    add(u"actNavTree"_s, u"导航树"_s);
    add(u"actCalculator"_s, u"计算器"_s);
    add(u"actNotepad"_s, u"笔记本"_s);
    add(u"actHelp"_s, u"帮助文件"_s);
    add(u"actReadme"_s, u"自述文件"_s);
    add(u"actWhatsNew"_s, u"最新功能"_s);
    add(u"actFaq"_s, u"常见问题"_s);
    // 每日一贴 is created hidden. It is not in the permission table, so applyPermissions never shows
    // it, even though the help menu lists it.
    add(u"actTipOfDay"_s, u"每日一贴"_s)->setVisible(false);
    add(u"actAbout"_s, u"关于我们"_s);
    add(u"actRefresh"_s, u"刷新"_s);
    add(u"actClose"_s, u"关闭"_s);
    // A second 重新登录 action serves the toolbar, apart from the menu's actRelogin. Both get the same
    // icon in setIcons.
    add(u"actReloginTool"_s, u"重新登录"_s);
    // Icons come last because setIcons looks actions up by name and silently skips any name not
    // yet added.
    setIcons();
}

void MainCommands::setIcons()
{
    // Menus and the toolbar show the same pictures; the captions stay.
    const QList<std::pair<QString, QString>> icons {{u"actReloginTool"_s, u"relogin"_s},
        {u"actRelogin"_s, u"relogin"_s}, {u"Action402"_s, u"reminders"_s}, {u"actRefresh"_s, u"refresh"_s},
        {u"Action208"_s, u"repairs"_s}, {u"Action209"_s, u"followups"_s}, {u"Action210"_s, u"complaints"_s},
        {u"Action201"_s, u"new"_s}, {u"Action207"_s, u"copy"_s}, {u"Action202"_s, u"edit"_s},
        {u"Action203"_s, u"delete"_s}, {u"Action301"_s, u"export"_s}, {u"actClose"_s, u"exit"_s},
        {u"actExit"_s, u"exit"_s}};
    // QHash::value gives nullptr for an unknown name, so a misspelled entry in the list is skipped
    // rather than dereferenced.
    for (const auto& [name, icon] : icons) {
        if (QAction* a = byName(name))
            a->setIcon(commandIcon(icon));
    }
}

QAction* MainCommands::add(const QString& objectName, const QString& caption)
{
    // The owner widget parents each action, so the actions live and die with that widget.
    auto* a = new QAction(caption, m_owner);
    a->setObjectName(objectName);
    // insert replaces an entry with the same name, which would leave the earlier action
    // unreachable through action() and byName().
    m_actions.insert(objectName, a);
    return a;
}

QAction* MainCommands::action(int code) const
{
    // An unknown code yields nullptr through QHash::value, e.g. action(999).
    return m_actions.value(u"Action"_s % QString::number(code));
}

QAction* MainCommands::byName(const QString& objectName) const
{
    return m_actions.value(objectName);
}

void MainCommands::buildMenus(QMenuBar* bar)
{
    // Records the menu as the group's top-level menu, then adds the listed codes in order. The
    // group's other codes are added after it by hand, between separators.
    auto groupActions = [&](QMenu* menu, Group g, std::initializer_list<int> order) {
        m_groupMenus.insert(static_cast<int>(g), menu);
        for (int code : order)
            menu->addAction(action(code));
        Q_UNUSED(g);
    };

    QMenu* file = bar->addMenu(u"文件(&F)"_s);
    file->setObjectName(u"menuFile"_s);
    groupActions(file, Group::File, {101, 102, 103});
    file->addSeparator();
    // Code 105 (区域...) is never placed in a menu. It still counts toward the File group's
    // visibility in applyPermissions.
    file->addAction(action(104));
    file->addAction(action(106));
    file->addSeparator();
    file->addAction(byName(u"actRelogin"_s));
    file->addAction(byName(u"actExit"_s));

    QMenu* edit = bar->addMenu(u"编辑(&E)"_s);
    edit->setObjectName(u"menuEdit"_s);
    groupActions(edit, Group::Edit, {201, 207, 202, 203});
    edit->addSeparator();
    for (int code : {208, 209, 210})
        edit->addAction(action(code));
    edit->addSeparator();
    for (int code : {204, 205, 206})
        edit->addAction(action(code));

    QMenu* output = bar->addMenu(u"输出(&O)"_s);
    output->setObjectName(u"menuOutput"_s);
    groupActions(output, Group::Output, {301, 302});
    output->addSeparator();
    for (int code : {303, 304, 305, 306, 308})
        output->addAction(action(code));
    output->addSeparator();
    output->addAction(action(307));

    QMenu* stats = bar->addMenu(u"统计(&T)"_s);
    stats->setObjectName(u"menuStatistics"_s);
    groupActions(stats, Group::Statistics, {401, 402});
    stats->addSeparator();
    for (int code : {403, 404, 405, 406, 407, 408})
        stats->addAction(action(code));

    QMenu* data = bar->addMenu(u"数据(&D)"_s);
    data->setObjectName(u"menuData"_s);
    groupActions(data, Group::Data, {501});
    data->addAction(byName(u"actClearEmpty"_s));
    data->addSeparator();
    for (int code : {502, 503, 504})
        data->addAction(action(code));

    QMenu* view = bar->addMenu(u"视图(&V)"_s);
    view->setObjectName(u"menuView"_s);
    view->addAction(byName(u"actNavTree"_s));
    view->addAction(byName(u"actToolbar"_s));
    view->addAction(byName(u"actStatusbar"_s));

    QMenu* tools = bar->addMenu(u"工具(&L)"_s);
    tools->setObjectName(u"menuTools"_s);
    tools->addAction(byName(u"actCalculator"_s));
    tools->addAction(byName(u"actNotepad"_s));

    QMenu* help = bar->addMenu(u"帮助(&H)"_s);
    help->setObjectName(u"menuHelp"_s);
    // The hidden 每日一贴 still takes a slot in the help menu; it stays invisible.
    for (const QString& n : {u"actHelp"_s, u"actReadme"_s, u"actWhatsNew"_s, u"actFaq"_s, u"actTipOfDay"_s})
        help->addAction(byName(n));
    help->addSeparator();
    help->addAction(byName(u"actAbout"_s));
}

QMenu* MainCommands::groupMenu(Group group) const
{
    return m_groupMenus.value(static_cast<int>(group));
}

void MainCommands::applyPermissions(const QList<int>& visibleCodes)
{
    QHash<int, bool> groupVisible;
    for (const Def& def : permissionTable()) {
        const bool visible = visibleCodes.contains(def.code);
        action(def.code)->setVisible(visible);
        // operator[] inserts false on first use and |= accumulates, so a group is visible when any
        // one of its codes is.
        groupVisible[static_cast<int>(def.group)] |= visible;
    }
    // 清除客户空行 follows import (501) because both sit in the data menu under the same permission.
    byName(u"actClearEmpty"_s)->setVisible(action(501)->isVisible());
    for (int i = 1; i <= 6; ++i)
        byName(u"Action90"_s % QString::number(i))->setVisible(action(200 + i)->isVisible());
    byName(u"Action31"_s)->setVisible(action(301)->isVisible());
    // Only groups that buildMenus recorded are touched; before buildMenus this loop does nothing.
    for (auto it = m_groupMenus.cbegin(); it != m_groupMenus.cend(); ++it)
        it.value()->menuAction()->setVisible(groupVisible.value(it.key()));
}
