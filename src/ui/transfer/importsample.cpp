/*
 * Builds the import template workbook with libxlsxwriter: one sheet, the bold captions of the
 * given fields across the first row in their order, and up to two example values under each
 * caption, looked up by field name. The workbook is written into a temporary file in the target
 * folder and moved onto the final path only after the library closed it without error. Any failure
 * fills the error text and returns false. importSamplePath gives the default place in the home
 * folder.
 */
#include "ui/transfer/importsample.h"

#include "core/startup.h"
#include "core/storagefaults.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// Two customers as an operator would type them: a household and a company.
const QHash<QString, QStringList>& examples()
{
    // Keyed by ImportField::field. A field not listed here gets only its caption, since value()
    // yields an empty list. Each list holds two values, for sheet rows 2 and 3. Dates are typed as
    // yyyy-MM-dd so writeCells can parse them back.
    static const QHash<QString, QStringList> values {
        {u"F_code"_s, {u"HT2024001"_s, u"HT2024002"_s}},
        {u"F_name"_s, {u"张伟"_s, u"上海恒达贸易有限公司"_s}},
        {u"F_area"_s, {u"江苏省南京市鼓楼区中山北路88号"_s, u"上海市浦东新区张杨路500号"_s}},
        {u"F_phone"_s, {u"025-83456789"_s, u"021-58881234"_s}},
        {u"F_handphone"_s, {u"13851234567"_s, u"13917654321"_s}},
        {u"F_type"_s, {u"家用"_s, u"商用"_s}},
        {u"F_kdcode"_s, {u"中央空调安装"_s, u"新风系统安装"_s}},
        {u"F_xinghao"_s, {u"KFR-72LW"_s, u"XF-350"_s}},
        {u"F_amount"_s, {u"1"_s, u"3"_s}},
        {u"F_price"_s, {u"0.95"_s, u"0.9"_s}},
        {u"F_totalprice"_s, {u"23800"_s, u"56000"_s}},
        {u"F_AddGoodA"_s, {u"遥控器"_s, u"过滤网"_s}},
        {u"F_AddamountA"_s, {u"1"_s, u"6"_s}},
        {u"F_IFshoukuan"_s, {u"是"_s, u"否"_s}},
        {u"F_buyAddress"_s, {u"南京市鼓楼区中山北路88号"_s, u"上海市浦东新区张杨路500号12楼"_s}},
        {u"F_buyDate"_s, {u"2024-03-15"_s, u"2024-06-08"_s}},
        {u"F_setupDate"_s, {u"2024-03-20"_s, u"2024-06-15"_s}},
        {u"F_kpcode"_s, {u"FP00012345"_s, u"FP00012388"_s}},
        {u"F_setupDept"_s, {u"售后服务部"_s, u"工程部"_s}},
        {u"F_maker"_s, {u"李娜"_s, u"陈刚"_s}},
        {u"F_memo1"_s, {u"客户要求周末上门安装"_s, u"分两期施工"_s}},
        {u"F_useFlag"_s, {u"是"_s, u"是"_s}},
        {u"F_postcode"_s, {u"210009"_s, u"200122"_s}},
        {u"F_shoukuan"_s, {u"23800"_s, u"20000"_s}},
        {u"F_XSshang"_s, {u"南京华美电器"_s, u"上海申通机电"_s}},
        {u"F_WH"_s, {u"是"_s, u"是"_s}},
        {u"F_WHdate"_s, {u"12"_s, u"6"_s}},
        {u"F_WHbeginDate"_s, {u"2025-03-20"_s, u"2024-12-15"_s}},
    };
    return values;
}

// Every cell is attempted even after a failed write; the result is true only if no write and no
// step before returned an error. Columns past LXW_COL_MAX are left out.
bool writeCells(lxw_workbook* book, lxw_worksheet* sheet, const QList<ImportField>& fields)
{
    lxw_format* title = workbook_add_format(book);
    format_set_bold(title);
    lxw_format* text = workbook_add_format(book);
    format_set_num_format_index(text, 49); // "@": phone numbers and codes stay text
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_error error = LXW_NO_ERROR;
    for (qsizetype c = 0; c < fields.size() && c < LXW_COL_MAX; ++c) {
        const auto col = lxw_col_t(c);
        const ImportField& f = fields[c];
        // std::max keeps the largest error code seen, and LXW_NO_ERROR is the smallest, so one
        // failure survives any later successes.
        error = std::max(error, worksheet_write_string(sheet, 0, col, f.caption.toUtf8().constData(), title));
        const QStringList values = examples().value(f.field);
        for (int r = 0; r < values.size(); ++r) {
            // Row 0 holds the captions, so example r goes to sheet row r + 1.
            const auto row = lxw_row_t(r + 1);
            const QString& v = values[r];
            if (f.kind == ColumnKind::Date) {
                const QDate d = QDate::fromString(v, u"yyyy-MM-dd"_s);
                // Only the date is set; the time part is midnight.
                lxw_datetime when {d.year(), d.month(), d.day(), 0, 0, 0};
                error = std::max(error, worksheet_write_datetime(sheet, row, col, &when, date));
            } else if (f.kind == ColumnKind::Double || f.kind == ColumnKind::Long) {
                // Numeric kinds go in as numbers, not text, so the spreadsheet can compute with
                // them: "0.95" becomes 0.95.
                error = std::max(error, worksheet_write_number(sheet, row, col, v.toDouble(), nullptr));
            } else {
                // Text cells keep leading zeros, as in 025-83456789 or 210009.
                error
                    = std::max(error, worksheet_write_string(sheet, row, col, v.toUtf8().constData(), text));
            }
        }
        // Width follows the caption's character count: 4 characters give 8.8, so the minimum of 12
        // applies; 8 characters give 17.6.
        worksheet_set_column(sheet, col, col, qMax(12.0, f.caption.size() * 2.2), nullptr);
    }
    // The caption row stays in view while the rows scroll.
    worksheet_freeze_panes(sheet, 1, 0);
    return error == LXW_NO_ERROR;
}

} // namespace

QString importSamplePath()
{
    return QDir(homeFolder()).filePath(u"sample.xlsx"_s);
}

// error must point somewhere, since every failure path writes to it.
bool writeImportSample(const QList<ImportField>& fields, const QString& path, QString* error)
{
    // The temporary file goes in the target's own folder, so the final step is a rename within one
    // folder.
    const QString folder = QFileInfo(path).absolutePath();
    // Written beside its final name, then renamed: a failure never leaves half a workbook there.
    QTemporaryFile temporary(QDir(folder).filePath(u"sample-XXXXXX.xlsx"_s));
    // mkpath creates missing parent folders; when it fails, the temporary file is never opened.
    if (!QDir().mkpath(folder) || !temporary.open()) {
        *error = u"无法在 %1 写入文件。\n%2"_s.arg(
            QDir::toNativeSeparators(folder), writeFailureText(path, errno, temporary.errorString()));
        return false;
    }
    // Closed so libxlsxwriter can create the file by name; QTemporaryFile keeps the name and still
    // deletes the file on destruction while auto-remove is on.
    temporary.close();
    const QByteArray name = QFile::encodeName(temporary.fileName());
    lxw_workbook* book = workbook_new(name.constData());
    // Each step runs only when the one before gave a handle, so a failed workbook_new leads
    // straight to the error branch.
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book, "客户资料") : nullptr;
    const bool written = sheet && writeCells(book, sheet, fields);
    // workbook_close runs whenever a workbook exists, even after a failed cell write, since it
    // also frees the workbook.
    const lxw_error closed = book ? workbook_close(book) : LXW_ERROR_CREATING_XLSX_FILE;
    if (!written || closed != LXW_NO_ERROR) {
        const int code = errno; // while the temporary file still takes its space
        *error = u"无法写入文件 %1。\n%2"_s.arg(QDir::toNativeSeparators(path),
            writeFailureText(path, code,
                QString::fromUtf8(
                    lxw_strerror(closed == LXW_NO_ERROR ? LXW_ERROR_MEMORY_MALLOC_FAILED : closed))));
        return false;
    }
    // QFile::rename refuses an existing target, so this fails if something already sits at path;
    // the temporary file is then removed by its destructor.
    if (!temporary.rename(path)) {
        *error = u"无法写入文件 %1。\n%2"_s.arg(
            QDir::toNativeSeparators(path), writeFailureText(path, errno, temporary.errorString()));
        return false;
    }
    // From here the file is the sample: turning auto-remove off keeps the destructor from deleting
    // it.
    temporary.setAutoRemove(false);
    return true;
}
