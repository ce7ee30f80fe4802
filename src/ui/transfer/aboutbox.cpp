/*
 * Builds the "关于我们" dialog: a gradient banner with the product title, the title with version in
 * bold, web and mail links, the phone and rights lines, a line on the database in use, and a
 * read-only text block, closed by one 确定 button. Link clicks are handed to the database's prompter
 * through openDocument. runAboutBox keeps the box on the stack and shows it through the same
 * prompter.
 */
#include "ui/transfer/aboutbox.h"

#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "schema/schemaupgrade.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The maker's details; a distributor sets its own here.
const QString makerWeb = u"https://quimbrel.example.com"_s;
const QString makerMail = u"service@quimbrel.example.com"_s;
const QString makerPhone = u"服务电话：400-000-0000"_s;
const QString makerRights = u"Quimbrel 开发组 版权所有"_s;
const QString makerLines = u"Quimbrel 售后服务管理系统：客户档案、维修保养、回访投诉、保养提醒、统计报表，\n"
                           u"一台电脑或多台电脑共用一个 PostgreSQL 服务器均可使用。\n"
                           u"欢迎提出您的意见和建议，我们会认真对待每一条。"_s;

QLabel* linkLabel(const QString& url, const QString& text, QWidget* parent)
{
    // Both the URL and the shown text are HTML-escaped before going into the anchor, so a
    // character such as & or < in either stays literal instead of breaking the markup.
    auto* label = new QLabel(u"<a href=\"%1\" style=\"color:blue; text-decoration:underline\">%2</a>"_s.arg(
                                 url.toHtmlEscaped(), text.toHtmlEscaped()),
        parent);
    label->setTextFormat(Qt::RichText);
    // Lets the link be activated by mouse and by keyboard, which is what makes linkActivated fire
    // for the handler below.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

AboutBox::AboutBox(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setWindowTitle(u"关于我们"_s);
    auto* banner = new QLabel(Product::title(), this);
    banner->setAlignment(Qt::AlignCenter);
    banner->setFixedHeight(65);
    banner->setStyleSheet(
        u"background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e8c, stop:1 #5b9bd5);"
        u"color: white; font-size: 22px; font-weight: bold;"_s);

    titleLabel = new QLabel(Product::title() + Product::version(), this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    webLink = linkLabel(makerWeb, makerWeb, this);
    // The link's target is a mailto: address with an empty subject, while the label shows the bare
    // address.
    mailLink = linkLabel(u"mailto:%1?subject="_s.arg(makerMail), makerMail, this);
    // Both links share this handler, which passes the clicked href to the prompter.
    auto open = [this](const QString& url) { m_database.prompter().openDocument(QUrl(url)); };
    connect(webLink, &QLabel::linkActivated, this, open);
    connect(mailLink, &QLabel::linkActivated, this, open);
    auto* webRow = new QHBoxLayout;
    webRow->addWidget(new QLabel(u"公司网址："_s, this));
    webRow->addWidget(webLink, 1);
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(new QLabel(u"联系信箱："_s, this));
    mailRow->addWidget(mailLink, 1);

    // Read once at construction; the label does not follow a later change of connection.
    databaseLabel = new QLabel(databaseText(database), this);
    databaseLabel->setWordWrap(true);
    databaseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* lines = new QPlainTextEdit(makerLines, this);
    lines->setReadOnly(true);
    // Fixed to four line spacings plus 12 pixels for frame and margins, so the block stays compact
    // in the fixed-width box.
    lines->setFixedHeight(lines->fontMetrics().lineSpacing() * 4 + 12);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(titleLabel);
    layout->addLayout(webRow);
    layout->addLayout(mailRow);
    layout->addWidget(new QLabel(makerPhone, this));
    layout->addWidget(new QLabel(makerRights, this));
    layout->addWidget(databaseLabel);
    layout->addWidget(lines);
    layout->addWidget(separator);
    layout->addWidget(buttons);
    setFixedWidth(520);
}

// Chooses the place by state: not connected, an SQLite file with its path in the platform's
// separators, or else a PostgreSQL server, where an empty host name shows as （默认）.
QString AboutBox::databaseText(Database& database)
{
    QSqlDatabase& db = database.connection();
    QString where;
    if (!database.isConnected())
        where = u"（未连接）"_s;
    else if (db.driverName() == u"QSQLITE"_s)
        where = u"本机数据库文件 %1"_s.arg(QDir::toNativeSeparators(db.databaseName()));
    else
        where = u"PostgreSQL 服务器 %1 上的数据库 %2"_s.arg(
            db.hostName().isEmpty() ? u"（默认）"_s : db.hostName(), db.databaseName());
    // The stored schema version stands beside CurrentSchemaVersion, the one this build expects, so
    // a mismatch shows at a glance.
    return u"数据库：%1，结构版本 %2（本程序 %3）"_s.arg(where)
        .arg(database.schemaVersion())
        .arg(CurrentSchemaVersion);
}

void runAboutBox(Database& database, QWidget* parent)
{
    // Stack-allocated, so it is destroyed when this function returns, after the prompter's
    // execDialog comes back.
    AboutBox box(database, parent);
    database.prompter().execDialog(box);
}
