#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/spreadsheettext.h"
#include "core/startup.h"
#include "core/tableexport.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{

QString fileNamePart(const QString& title)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c);
        name += forbidden ? u'_' : c;
    }
    name = name.trimmed();
    return name.isEmpty() ? u"导出"_s : name;
}

// The export's progress: a bar with 取消 that shows itself once the export has taken a second. The
// dialog is application modal, so nothing else touches the list while its rows stream out.
class ExportProgress
{
public:
    ExportProgress(QWidget* parent, qint64 total, GridExportObserver observer)
        : m_dialog(new QProgressDialog(u"正在导出数据...."_s, u"取消"_s, 0, 1000, parent))
        , m_total(total)
        , m_observer(std::move(observer))
    {
        m_dialog->setObjectName(u"dlgExportProgress"_s);
        m_dialog->setWindowTitle(u"导出"_s);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(1000);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
    }
    ~ExportProgress() { delete m_dialog; }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // The export's callback: moves the bar and gives false once 取消 was pressed.
    bool step(qint64 done)
    {
        if (!m_dialog)
            return false;
        // Lists longer than the bar's int range: it runs in thousandths.
        const int value = m_total > 0 ? int(std::clamp<qint64>(done * 1000 / m_total, 0, 1000)) : 0;
        // A modal dialog lets the events through in setValue, the click on 取消 among them.
        if (value != m_dialog->value())
            m_dialog->setValue(value);
        if (m_observer)
            m_observer(*m_dialog);
        return !m_dialog->wasCanceled();
    }

private:
    QPointer<QProgressDialog> m_dialog;
    qint64 m_total;
    GridExportObserver m_observer;
};

} // namespace

bool openGridList(Database& database, const SqlPagedModel* model, QSqlQuery& query)
{
    query = QSqlQuery(database.connection());
    // Forward only: the rows stream through once, so a list of any length needs little memory.
    query.setForwardOnly(true);
    if (!model || model->statement().isEmpty())
        return true;
    const QString sql = model->orderedStatement();
    bool ok = true;
    if (model->params().isEmpty()) {
        ok = query.exec(sql);
    } else if ((ok = query.prepare(sql))) {
        const SqlParams& params = model->params();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.bindValue(u':' % it.key(), database.dialect().bindable(it.value()));
        ok = query.exec();
    }
    if (!ok)
        database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
    return ok;
}

QString gridPlainText(const QVariant& value)
{
    return plainCellText(value);
}

QString gridCellText(const GridColumn& column, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (column.dateRule)
        return formatDateCell(value, column.displayFormat);
    if (!column.displayFormat.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return formatNumber(value.toDouble(), column.displayFormat);
        default:
            break;
        }
    }
    return gridPlainText(value);
}

QString gridExportPath(Database& database, const QString& title)
{
    const QDir home = QFileInfo(database.ini().path()).absoluteDir();
    return home.filePath(u"exports/"_s % fileNamePart(title) % u'_'
        % database.clock().now().toString(u"yyyyMMdd_hhmmss"_s) % u".xlsx"_s);
}

bool writeGridWorkbook(Database& database, DataGrid& grid, const QString& title, const QString& path,
    const GridExportObserver& observer)
{
    const QString folder = QFileInfo(path).absolutePath();
    const bool newFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        database.prompter().showMessage(cannotWriteExport(path, errno), MessKind::Error);
        return false;
    }
    // Customer data leaves the database here: the file and a folder made for it are the operator's.
    if (newFolder)
        makeOwnerOnly(folder);
    QSqlQuery query;
    if (!openGridList(database, grid.model(), query))
        return false;

    QList<ExportColumn> columns;
    for (const GridColumn& c : grid.columns())
        columns.append({c.fieldName, c.caption, c.width});
    TableExportResult written;
    {
        ExportProgress progress(grid.window(), grid.model() ? grid.model()->rowCount() : 0, observer);
        written
            = writeXlsxTable(query, columns, path, title, [&](qint64 done) { return progress.step(done); });
    }
    if (written.cancelled)
        return false;
    if (!written.ok) {
        database.prompter().showMessage(
            written.readFailed ? DbMessages::openFailed() : written.error, MessKind::Error);
        return false;
    }
    const bool tooLong = written.truncated;
    makeOwnerOnly(path);
    if (tooLong) {
        database.prompter().showMessage(
            u"列表超过电子表格的行数上限，只导出了前 %1 行。"_s.arg(written.rows), MessKind::Warning);
    }
    return true;
}

bool exportGridToExcel(Database& database, DataGrid& grid, const QString& title, bool show)
{
    const QString path = gridExportPath(database, title);
    if (!writeGridWorkbook(database, grid, title, path))
        return false;
    if (grid.model() && grid.model()->rowCount() > 0)
        grid.setCurrentRow(0);
    if (!show)
        return true;
    // A desktop may hand the file to a program that never appears, so the operator is always told
    // where the file is and can open its folder.
    Prompter& prompter = database.prompter();
    const bool opened = prompter.openDocument(QUrl::fromLocalFile(path));
    QString text = u"已导出到：\n"_s % QDir::toNativeSeparators(path);
    if (!opened)
        text = u"系统中的MS Excel软件没有安装或安装不正确！\n\n"_s % text;
    if (prompter.messageWithButton(
            text, opened ? MessKind::Information : MessKind::Warning, u"打开所在文件夹"_s))
        prompter.openDocument(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return opened;
}
