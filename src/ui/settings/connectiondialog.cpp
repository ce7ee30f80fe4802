/*
 * Lets the operator choose a local database folder or a PostgreSQL server. Two radio pairs decide
 * the choice: local or server, and service name or host. Each pair is exclusive through its own
 * QButtonGroup, and only the widgets the checked buttons call for are enabled. The constructor
 * reloads config.ini into m_saved. settings() starts from that copy and overwrites only the fields
 * of the chosen kind, so values of the other kind survive a save. Testing and saving both validate
 * with settingsProblem and then probe with testConnection. Saving may also write the password
 * file, then writes config.ini and asks whether to restart, which runConnectionSettings carries
 * out.
 */
#include "ui/settings/connectiondialog.h"

#include "core/appini.h"
#include "core/database.h"
#include "core/pgpass.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "ui/shared/editorkeys.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringBuilder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Names of folders, hosts and users: no Chinese input method.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

} // namespace

ConnectionDialog::ConnectionDialog(Database& database, const QString& home, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_home(home)
{
    setObjectName(u"DlgConnection"_s);
    setWindowTitle(u"连接网络数据"_s);

    m_local = new QRadioButton(u"本机数据库"_s, this);
    m_local->setObjectName(u"rbLocal"_s);
    m_server = new QRadioButton(u"数据库服务器（PostgreSQL，多个工作站共用）"_s, this);
    m_server->setObjectName(u"rbServer"_s);
    m_localBox = buildLocalBox();
    // Both boxes must exist before the button groups and connections below, which use m_byService,
    // m_byHost and m_browse created inside them.
    m_serverBox = buildServerBox();

    m_test = new QPushButton(u"测试连接"_s, this);
    m_test->setObjectName(u"btnTest"_s);
    m_ok = new QPushButton(u"保存"_s, this);
    m_ok->setObjectName(u"btnOk"_s);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_cancel->setObjectName(u"btnCancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_local);
    layout->addWidget(m_localBox);
    layout->addWidget(m_server);
    layout->addWidget(m_serverBox);
    auto* note = new QLabel(u"保存后需要重新启动程序，新的连接才会生效。"_s, this);
    note->setObjectName(u"lblNote"_s);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // Exclusive groups: one of each pair is always chosen, whatever is clicked.
    for (const auto& [first, second] : {std::pair {m_local, m_server}, std::pair {m_byService, m_byHost}}) {
        auto* group = new QButtonGroup(this);
        group->addButton(first);
        group->addButton(second);
    }
    // toggled fires for the button turned on and for the one turned off, so updateEnabled runs
    // twice per click; it only recomputes enabled states.
    for (QRadioButton* r : {m_local, m_server, m_byService, m_byHost})
        connect(r, &QRadioButton::toggled, this, &ConnectionDialog::updateEnabled);
    connect(m_browse, &QPushButton::clicked, this, &ConnectionDialog::browseFolder);
    connect(m_test, &QPushButton::clicked, this, &ConnectionDialog::btnTestClick);
    connect(m_ok, &QPushButton::clicked, this, &ConnectionDialog::btnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // EditorKeys is given the Save and Cancel buttons and focusNextChild as its move-to-next
    // action.
    EditorKeys keys;
    keys.ok = m_ok;
    keys.cancel = m_cancel;
    keys.buttonsTakeEnter = true;
    keys.moveNext = [this] { focusNextChild(); };
    keys.installOn(this);

    // Reloads so the dialog shows config.ini as it is now. m_saved is the baseline for the
    // nothing-changed check in btnOkClick.
    m_database.ini().reload();
    m_saved = ConnectionSettings::fromIni(m_database.ini());
    load(m_saved);
    setMinimumWidth(520);
}

QGroupBox* ConnectionDialog::buildLocalBox()
{
    auto* box = new QGroupBox(this);
    box->setObjectName(u"gbLocal"_s);
    m_dataFolder = lineEdit(u"edtDataFolder"_s, box);
    m_dataFolder->setPlaceholderText(
        u"默认：%1"_s.arg(QDir::toNativeSeparators(QDir(m_home).filePath(u"data/"_s))));
    m_browse = new QPushButton(u"浏览…"_s, box);
    m_browse->setObjectName(u"btnBrowse"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(m_dataFolder, 1);
    row->addWidget(m_browse);
    auto* form = new QFormLayout(box);
    form->addRow(u"数据库文件夹："_s, row);
    form->addRow(new QLabel(u"数据库文件 Service.db 所在的文件夹；空着表示默认的文件夹。"_s, box));
    return box;
}

QGroupBox* ConnectionDialog::buildServerBox()
{
    auto* box = new QGroupBox(this);
    box->setObjectName(u"gbServer"_s);
    m_byService = new QRadioButton(u"服务名"_s, box);
    m_byService->setObjectName(u"rbService"_s);
    m_byHost = new QRadioButton(u"服务器地址"_s, box);
    m_byHost->setObjectName(u"rbHost"_s);
    m_service = lineEdit(u"edtService"_s, box);
    m_service->setPlaceholderText(u"pg_service.conf 中定义的服务名"_s);
    m_host = lineEdit(u"edtHost"_s, box);
    m_host->setPlaceholderText(u"空着表示本机"_s);
    m_port = new QSpinBox(box);
    m_port->setObjectName(u"spnPort"_s);
    m_port->setRange(1, 65535);
    m_databaseName = lineEdit(u"edtDatabase"_s, box);
    m_user = lineEdit(u"edtUser"_s, box);
    m_user->setPlaceholderText(u"空着表示当前系统用户"_s);
    m_password = lineEdit(u"edtPassword"_s, box);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"不写入 config.ini"_s);

    auto* form = new QFormLayout(box);
    form->addRow(m_byService, m_service);
    form->addRow(m_byHost);
    form->addRow(u"主机："_s, m_host);
    form->addRow(u"端口："_s, m_port);
    form->addRow(u"数据库："_s, m_databaseName);
    form->addRow(u"用户："_s, m_user);
    form->addRow(u"密码："_s, m_password);
    auto* note = new QLabel(u"密码只用于测试连接；保存时可以把它写入本用户的密码文件 %1。"_s.arg(
                                QDir::toNativeSeparators(pgPassPath())),
        box);
    note->setWordWrap(true);
    form->addRow(note);
    return box;
}

void ConnectionDialog::load(const ConnectionSettings& s)
{
    (s.server ? m_server : m_local)->setChecked(true);
    m_dataFolder->setText(s.dataFolder);
    (s.useService ? m_byService : m_byHost)->setChecked(true);
    m_service->setText(s.pgService);
    m_host->setText(s.pgHost);
    // A port outside 1..65535, such as an unset 0, shows as 5432. Otherwise the spin box's range
    // would clamp 0 to 1.
    m_port->setValue(s.pgPort > 0 && s.pgPort <= 65535 ? s.pgPort : 5432);
    m_databaseName->setText(s.pgDatabase);
    m_user->setText(s.pgUser);
    // The password is never loaded; the box starts empty every time.
    m_password->clear();
    updateEnabled();
}

ConnectionSettings ConnectionDialog::settings() const
{
    // Starting from m_saved keeps every field the dialog does not edit.
    ConnectionSettings s = m_saved;
    s.server = m_server->isChecked();
    // For a local database only the folder is taken; the server fields keep their saved values.
    if (!s.server) {
        s.dataFolder = m_dataFolder->text().trimmed();
        return s;
    }
    s.useService = m_byService->isChecked();
    s.pgService = m_service->text().trimmed();
    s.pgHost = m_host->text().trimmed();
    s.pgPort = m_port->value();
    s.pgDatabase = m_databaseName->text().trimmed();
    s.pgUser = m_user->text().trimmed();
    // Clears the unused half. With a service name, host, database and user are emptied; with a
    // host, the service name is. The port is kept either way.
    if (s.useService) {
        s.pgHost.clear();
        s.pgDatabase.clear();
        s.pgUser.clear();
    } else {
        s.pgService.clear();
    }
    return s;
}

void ConnectionDialog::updateEnabled()
{
    const bool server = m_server->isChecked();
    m_localBox->setEnabled(!server);
    m_serverBox->setEnabled(server);
    const bool service = m_byService->isChecked();
    m_service->setEnabled(service);
    for (QWidget* w : std::initializer_list<QWidget*> {m_host, m_port, m_databaseName, m_user})
        w->setEnabled(!service);
}

void ConnectionDialog::browseFolder()
{
    // An empty box starts the chooser at home/data. A relative path is resolved against home, and
    // an absolute one stays as it is.
    const QString start = m_dataFolder->text().trimmed().isEmpty()
        ? QDir(m_home).filePath(u"data"_s)
        : QDir(m_home).absoluteFilePath(QDir::fromNativeSeparators(m_dataFolder->text().trimmed()));
    const QString folder
        = m_database.prompter().chooseFolder(u"选择数据库文件 Service.db 所在的文件夹"_s, start);
    if (!folder.isEmpty())
        m_dataFolder->setText(QDir::toNativeSeparators(QDir::cleanPath(folder) + u'/'));
}

void ConnectionDialog::btnTestClick()
{
    // Tests the settings as typed, without saving them. The password is sent only for a server.
    const ConnectionSettings s = settings();
    const QString problem = settingsProblem(s, m_home);
    if (!problem.isEmpty()) {
        m_database.prompter().showMessage(problem, MessKind::Warning);
        return;
    }
    const ConnectionCheck check = testConnection(s.target(m_home), s.server ? m_password->text() : QString());
    m_database.prompter().showMessage(check.message, check.ok ? MessKind::Information : MessKind::Error);
}

// Offers to keep the typed password in libpq's password file, under the entry libpq will look up.
// False when the password file could not be written (after saying why).
bool ConnectionDialog::offerPasswordFile(const ConnectionCheck& check)
{
    const QString path = pgPassPath();
    Prompter& prompter = m_database.prompter();
    // Without a user in the entry, no password-file line can be made. The method still returns
    // true, so the save goes on.
    if (check.passwordEntry.user.isEmpty()) {
        prompter.showMessage(u"无法用这个密码连接数据库服务器，密码没有保存。"_s, MessKind::Warning);
        return true;
    }
    // Only answer 1 writes the file. Any other answer lets the save go on without it.
    if (prompter.showMessage(
            u"要把用户 %1 的密码保存到密码文件 %2 吗？\n该文件只有当前系统用户可以读取；"
            "密码不会写入 config.ini。"_s.arg(check.passwordEntry.user, QDir::toNativeSeparators(path)),
            MessKind::Question)
        != 1)
        return true;
    // The entry comes from the check, so its host, port, database and user match what libpq looked
    // up. Only the password is taken from the box.
    PgPassEntry entry = check.passwordEntry;
    entry.password = m_password->text();
    QString why;
    if (!writePgPassEntry(path, entry, &why)) {
        prompter.showMessage(why, MessKind::Error);
        return false;
    }
    return true;
}

void ConnectionDialog::btnOkClick()
{
    Prompter& prompter = m_database.prompter();
    const ConnectionSettings s = settings();
    const QString password = s.server ? m_password->text() : QString();
    // With nothing changed and no password typed, there is nothing to write. A typed password
    // alone still goes through, so it can be offered for the password file.
    if (s == m_saved && password.isEmpty()) {
        accept(); // nothing to save
        return;
    }
    const QString problem = settingsProblem(s, m_home);
    if (!problem.isEmpty()) {
        prompter.showMessage(problem, MessKind::Warning);
        return;
    }
    // Settings that do not connect would keep the program from starting: say so before saving.
    const ConnectionCheck check = testConnection(s.target(m_home), password);
    // A failed test stops the save unless the operator answers 1 to the risky question.
    if (!check.ok
        && prompter.showMessage(
               check.message % u"\n\n仍然保存这些设置吗？保存后程序重新启动时可能无法连接数据库。"_s,
               MessKind::RiskyQuestion)
            != 1)
        return;
    // A password file that cannot be written stops the save before config.ini is touched.
    if (!password.isEmpty() && !offerPasswordFile(check))
        return;
    QString why;
    if (!saveConnectionSettings(m_database.ini(), s, &why)) {
        prompter.showMessage(why, MessKind::Error);
        return;
    }
    m_saved = s;
    // m_restart is read by runConnectionSettings once the dialog has closed.
    m_restart = prompter.showMessage(
                    u"连接设置已保存，重新启动程序后生效。\n现在重新启动程序吗？"_s, MessKind::Question)
        == 1;
    accept();
}

bool runConnectionSettings(Database& database, QWidget* parent)
{
    // The dialog runs to its end first. Only a save that was followed by a yes to the restart
    // question goes on to start the program again.
    ConnectionDialog dialog(database, homeFolder(), parent);
    database.prompter().execDialog(dialog);
    if (!dialog.restartRequested())
        return false;
    // Starts the same executable with the current arguments minus the program name. True is
    // returned only when that start succeeds, so the caller can end this run.
    if (!database.prompter().startProgram(
            QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1))) {
        database.prompter().showMessage(u"无法重新启动程序，请退出后再手动启动。"_s, MessKind::Error);
        return false;
    }
    return true;
}
