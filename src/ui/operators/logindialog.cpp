#include "ui/operators/logindialog.h"

#include "core/appini.h"
#include "core/database.h"
#include "core/passwords.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "ui/operators/passwordbox.h"
#include "ui/operators/permissions.h"
#include "ui/shared/forms.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// The picture at the top of the window: the product title on a blue band.
class LoginBanner : public QWidget
{
public:
    explicit LoginBanner(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"imgBanner"_s);
        setFixedHeight(72);
        // Wide enough for the whole title, and never narrower than a comfortable window.
        setMinimumWidth(std::max(380, QFontMetrics(titleFont()).horizontalAdvance(Product::title()) + 40));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(rect().topLeft(), rect().bottomRight());
        band.setColorAt(0, QColor(18, 64, 140));
        band.setColorAt(1, QColor(70, 140, 215));
        p.fillRect(rect(), band);
        p.setPen(QColor(255, 255, 255, 60));
        for (int x = -height(); x < width(); x += 18)
            p.drawLine(x, height(), x + height(), 0);

        p.setFont(titleFont());
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(16, 0, -16, -14), Qt::AlignLeft | Qt::AlignVCenter, Product::title());
        QFont sub = font();
        sub.setPixelSize(12);
        p.setFont(sub);
        p.setPen(QColor(220, 232, 250));
        p.drawText(rect().adjusted(16, 0, -16, -8), Qt::AlignRight | Qt::AlignBottom, u"操作员登录"_s);
    }

private:
    QFont titleFont() const
    {
        QFont f = font();
        f.setPixelSize(22);
        f.setBold(true);
        return f;
    }
};

bool isEnterKey(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

LoginDialog::LoginDialog(Database& database, MainCommands* commands, bool changeMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    , m_database(database)
    , m_commands(commands)
    , m_changeMode(changeMode)
{
    setObjectName(u"LoginDialog"_s);
    setWindowTitle(u"登录窗口"_s);

    auto* banner = new LoginBanner(this);

    auto* instruction
        = new QLabel(u"请输入正确的操作员编号及密码，系统管理员“admin”，系统初始密码为空："_s, this);
    instruction->setObjectName(u"lblInstruction"_s);
    instruction->setWordWrap(true);
    QPalette blue = instruction->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    instruction->setPalette(blue);

    QGroupBox* group = buildLoginBox();
    QHBoxLayout* buttons = buildButtons();

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(instruction);
    body->addWidget(group);
    body->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(banner);
    outer->addLayout(body);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    QWidget::setTabOrder(m_okButton, m_cancelButton);
    QWidget::setTabOrder(m_cancelButton, m_password);
    QWidget::setTabOrder(m_password, m_operatorName);
    QWidget::setTabOrder(m_operatorName, m_okButton);

    m_operatorName->installEventFilter(this);
    m_password->installEventFilter(this);

    connect(m_okButton, &QPushButton::clicked, this, &LoginDialog::btnOkClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    loadOperatorNames();

    // The last operator usually logs in again: start in the password box when a name is offered.
    if (m_operatorName->currentText().trimmed().isEmpty())
        m_operatorName->setFocus();
    else
        m_password->setFocus();
}

QGroupBox* LoginDialog::buildLoginBox()
{
    auto* group = new QGroupBox(this);
    group->setObjectName(u"GroupBox1"_s);

    m_operatorName = new QComboBox(group);
    m_operatorName->setObjectName(u"cbbOperName"_s);
    m_operatorName->setEditable(true);
    // A typed name is never added to the list.
    m_operatorName->setInsertPolicy(QComboBox::NoInsert);
    m_operatorName->setMinimumWidth(200);

    m_password = makePasswordBox(u"edtPassWord"_s, group);

    auto* form = new QFormLayout(group);
    form->addRow(u"姓  名："_s, m_operatorName);
    form->addRow(u"密  码："_s, m_password);
    return group;
}

QHBoxLayout* LoginDialog::buildButtons()
{
    m_okButton = new QPushButton(u"确定"_s, this);
    m_okButton->setObjectName(u"btnOk"_s);
    m_cancelButton = new QPushButton(u"取消"_s, this);
    m_cancelButton->setObjectName(u"btnCancel"_s);
    // Enter on a focused button presses it; in a box it only moves on, so neither is the default.
    for (QPushButton* b : {m_okButton, m_cancelButton}) {
        b->setAutoDefault(true);
        b->setDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    return buttons;
}

void LoginDialog::loadOperatorNames()
{
    fillPickList(
        m_database, u"select F_Name from OperList where F_Name <> '' order by F_ID"_s, {}, m_operatorName);
    const QString last = m_database.ini().lastOperatorName();
    const int index = m_operatorName->findText(last, Qt::MatchExactly);
    if (index >= 0)
        m_operatorName->setCurrentIndex(index);
    else
        m_operatorName->setEditText(last);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_operatorName || watched == m_password) && event->type() == QEvent::KeyPress
        && isEnterKey(static_cast<QKeyEvent*>(event))) {
        // Enter after the password logs in once a name is given; elsewhere it moves on like Tab.
        if (watched == m_password && !m_operatorName->currentText().trimmed().isEmpty())
            btnOkClick();
        else
            focusNextPrevChild(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the two buttons leave the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::closeEvent(QCloseEvent* event)
{
    // Alt+F4 and the window manager's close: swallowed. done() closes without this event.
    event->ignore();
}

void LoginDialog::btnOkClick()
{
    const QString name = m_operatorName->currentText().trimmed();
    if (name.isEmpty()) {
        m_database.prompter().showMessage(u"请选择用户！"_s, MessKind::Information);
        m_operatorName->setFocus();
        return;
    }

    // The database compares names without regard to letter case; currentOperator keeps them as typed.
    const SqlParams byName {{u"name"_s, name}};
    if (m_database.queryInt(u"select F_ID from OperList where F_Name = :name"_s, byName) <= 0) {
        m_database.prompter().showMessage(u"此操作员并不存在，请重新选择操作员！"_s, MessKind::Information);
        m_operatorName->setFocus();
        return;
    }

    const QString stored
        = m_database.queryText(u"select F_PassWord from OperList where F_Name = :name"_s, byName);
    // The password as typed: not trimmed, letter case significant.
    if (!verifyPassword(m_password->text(), stored)) {
        refuse(u"用户名或密码不正确，请重新输入！"_s);
        return;
    }
    // Only someone who knows the password learns that the operator is disabled.
    if (m_database.queryBool(u"select F_Flag from OperList where F_Name = :name"_s, byName)) {
        refuse(u"此操作员已被禁用，请与系统管理员联系！"_s);
        return;
    }

    // A hash made with weaker limits than today's is replaced while the password is at hand; the
    // login goes on whatever happens to that write.
    if (passwordNeedsRehash(stored)) {
        const QString fresh = hashPassword(m_password->text());
        QSqlQuery update;
        if (!fresh.isEmpty())
            m_database.run(update, u"update OperList set F_PassWord = :hash where F_Name = :name"_s,
                {{u"hash"_s, fresh}, {u"name"_s, name}});
    }

    runLoginStartup(m_database, name, m_commands);
    accept();
}

void LoginDialog::refuse(const QString& message)
{
    ++m_failCount;
    if (m_failCount != 4) {
        m_database.prompter().showMessage(message, MessKind::Information);
        return;
    }
    if (!m_changeMode) {
        m_database.writeLog(u"登录失败！"_s, m_operatorName->currentText().trimmed());
        m_database.prompter().showMessage(u"非法操作员!"_s, MessKind::Error);
        done(Refused);
    } else {
        m_database.writeLog(u"更换操作员失败！"_s, m_operatorName->currentText().trimmed());
        m_database.prompter().showMessage(u"更换操作员失败!"_s, MessKind::Error);
        reject();
    }
}

bool showLogin(Database& database, MainCommands* commands, int mode)
{
    LoginDialog dlg(database, commands, mode != 0);
    return database.prompter().execDialog(dlg) == QDialog::Accepted;
}
