/*
 * A dialog for exporting mobile numbers. The user picks either the main window's current client
 * statement or a statement over all clients, plus a file name and an encoding, and exportNumbers
 * hands these to exportMobileNumbers. While the export runs, progress shows in a bar and in the
 * window title; when it ends, the written file is opened through the database's prompter. The
 * dialog is not closed after an export, so exportNumbers can run again with other choices.
 * runMobileExport creates the dialog on the stack, places it and runs it modally through the
 * prompter, so it is destroyed when that call returns.
 */
#include "ui/transfer/mobileexportwindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/mobileexport.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "ui/shared/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
const QString windowCaption = u"导出客户手机号码"_s;
}

MobileExportWindow::MobileExportWindow(Database& database, const SqlStatement& current, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_current(current)
{
    setWindowTitle(windowCaption);
    auto* range = new QGroupBox(u"导出客户范围"_s, this);
    currentClients = new QRadioButton(u"当前客户记录"_s, range);
    allClients = new QRadioButton(u"所有客户记录"_s, range);
    currentClients->setChecked(true);
    auto* rangeLayout = new QVBoxLayout(range);
    rangeLayout->addWidget(currentClients);
    rangeLayout->addWidget(allClients);

    // The proposed name comes from the database clock's current time down to the hour, so two
    // exports within the same hour propose the same name.
    edtFilename = new QLineEdit(database.clock().now().toString(u"yyyyMMddhh"_s), this);
    edtFilename->setObjectName(u"edtFilename"_s);
    cbbEncoding = new QComboBox(this);
    // Order matters: exportNumbers maps index 1 to GBK and any other index to UTF-8, so inserting
    // an item before the GBK entry would change which encoding is written.
    cbbEncoding->addItems({u"UTF-8"_s, u"GBK（旧手机软件）"_s});
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(u"文件名："_s, this);
    // The buddy lets the label's mnemonic move focus to the name field.
    nameLabel->setBuddy(edtFilename);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(edtFilename, 1);
    nameRow->addWidget(new QLabel(u".txt"_s, this));
    auto* encodingRow = new QHBoxLayout;
    auto* encodingLabel = new QLabel(u"文件编码："_s, this);
    encodingLabel->setBuddy(cbbEncoding);
    encodingRow->addWidget(encodingLabel);
    encodingRow->addWidget(cbbEncoding, 1);

    ProgressBar1 = new QProgressBar(this);
    // The bar's own text is hidden because the running count is shown in the window title instead.
    ProgressBar1->setTextVisible(false);
    Button1 = new QPushButton(u"导出"_s, this);
    Button2 = new QPushButton(u"关闭"_s, this);
    // Being the default button, Enter in the name field starts the export.
    Button1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addLayout(nameRow);
    layout->addLayout(encodingRow);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(Button1, &QPushButton::clicked, this, &MobileExportWindow::exportNumbers);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    edtFilename->setFocus();
    // The proposed name is selected, so typing replaces it at once.
    edtFilename->selectAll();
}

void MobileExportWindow::exportNumbers()
{
    QString problem;
    // An empty path means the name was refused; problem then holds the reason to show.
    const QString file = mobileExportPath(homeFolder(), edtFilename->text(), &problem);
    if (file.isEmpty()) {
        m_database.prompter().showMessage(problem, MessKind::Information);
        // Focus goes back to the name so the user can correct it; nothing is written and the
        // button state is untouched.
        edtFilename->setFocus();
        return;
    }
    // m_current is the statement captured at construction, so a change to the main window's list
    // after opening is not seen here.
    const SqlStatement statement = allClients->isChecked() ? allMobileNumbersStatement() : m_current;
    const auto encoding
        = cbbEncoding->currentIndex() == 1 ? MobileFileEncoding::Gbk : MobileFileEncoding::Utf8;
    // Disabled for the whole run and re-enabled afterwards, whether the export succeeds or fails.
    Button1->setEnabled(false);
    ProgressBar1->setValue(0);
    const MobileExportResult result
        = exportMobileNumbers(m_database, statement, file, encoding, [this](qint64 done, qint64 total) {
              // The maximum is clamped to at least 1, because a 0..0 range makes QProgressBar show
              // a busy indicator; with total 0 the range is 0..1 and the value stays at 0.
              ProgressBar1->setMaximum(int(qMax<qint64>(total, 1)));
              // done is also clamped to the maximum, so a count above total cannot push the value
              // out of range.
              ProgressBar1->setValue(int(qMin(done, qMax<qint64>(total, 1))));
              setWindowTitle(u"%1( %2 )"_s.arg(windowCaption).arg(done));
              // Events are processed so the bar and title repaint, but user input is excluded, so
              // no click or key reaches the dialog during the loop.
              QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
              return true;
          });
    Button1->setEnabled(true);
    // On failure the error is shown and the file is not opened; the title keeps the last progress
    // count.
    if (!result.ok) {
        m_database.prompter().showMessage(result.error, MessKind::Error);
        return;
    }
    // The final title carries the number of rows the export reports.
    setWindowTitle(u"%1( %2 )"_s.arg(windowCaption).arg(result.rows));
    m_database.prompter().openDocument(QUrl::fromLocalFile(file));
}

void runMobileExport(Database& database, const SqlStatement& current, QWidget* parent)
{
    // A stack object, so the dialog and its widgets are destroyed when the function returns.
    MobileExportWindow window(database, current, parent);
    placeWindow(&window, 0);
    database.prompter().execDialog(window);
}
