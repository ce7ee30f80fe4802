/*
 * Writes a laid-out ReportDocument to disk in one of seven formats, and returns any failure as a
 * Chinese message through the optional why pointer. exportReport checks the path, creates a
 * missing folder and picks a title. It then sends PNG and XLSX to writers that build files under
 * temporary names and rename them at the end (StagedFiles). Every other format goes to writeWhole,
 * which streams a single file through QSaveFile with owner-only permissions. CSV and XLSX first
 * flatten the document body into rows of text: top-level tables in order, with nested tables after
 * the row that holds them, or the paragraphs when there are no tables.
 */
#include "reports/reportexport.h"

#include "core/spreadsheettext.h"
#include "core/startup.h"
#include "reports/reportdocument.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QTextTable>
#include <filesystem>
#include <functional>
#include <memory>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// Dots per inch given to the PDF writer.
constexpr int pdfDpi = 300;
// Raster resolution of PNG pages; pagePicture scales the 96-dpi layout by 150 / 96 = 1.5625 to
// reach it.
constexpr int pictureDpi = 150;
// The resolution ReportDocument lays its pages out at.
constexpr qreal documentDpi = 96;

using Rows = QList<QStringList>;

// Builds the Chinese failure message: the target path with native separators and, when the device
// or filesystem supplied one, the reason on a second line in full-width parentheses.
QString cannotWrite(const QString& path, const QString& reason)
{
    QString text = u"导出失败，无法写入文件：\n"_s % QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        text += u"\n（"_s % reason % u"）"_s;
    return text;
}

// why is optional throughout; with a null pointer the message is simply dropped.
void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes a whole file through QSaveFile: the target appears only once fill has written all of it.
// Customer data leaves the database here, so the file is the operator's alone.
bool writeWhole(const QString& path, const std::function<bool(QSaveFile&)>& fill, QString* why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setWhy(why, cannotWrite(path, file.errorString()));
        return false;
    }
    // Permissions are set right after open, so they apply before fill writes any data.
    file.setPermissions(ownerOnly);
    if (!fill(file)) {
        // A fill that fails without a device error, such as a PDF printing fewer pages than it
        // has, gives the message with no reason line; the error is read before cancelWriting
        // discards the file.
        const QString reason = file.error() == QFileDevice::NoError ? QString() : file.errorString();
        file.cancelWriting();
        setWhy(why, cannotWrite(path, reason));
        return false;
    }
    // commit moves the finished file onto path; until then any existing file at path is left as it
    // was.
    if (!file.commit()) {
        setWhy(why, cannotWrite(path, file.errorString()));
        return false;
    }
    return true;
}

// Files written under temporary names beside their targets and renamed over them only when every
// one is complete; whatever was not renamed is removed with the object.
class StagedFiles
{
public:
    // A new temporary file for target, closed and owner-only; nullptr after setting why.
    QTemporaryFile* add(const QString& target, QString* why)
    {
        // The temporary name is hidden by its leading dot and sits in the target's own folder, so
        // the final rename stays within one filesystem; for example, report.xlsx is staged as
        // .report.xlsx.Ab12Cd.part, with the X's replaced by a unique tag.
        const QFileInfo info(target);
        auto file = std::make_unique<QTemporaryFile>(
            info.absoluteDir().filePath(u"."_s % info.fileName() % u".XXXXXX.part"_s));
        if (!file->open()) {
            setWhy(why, cannotWrite(target, file->errorString()));
            return nullptr;
        }
        // Closed but kept on disk, because the writers (QImage::save, libxlsxwriter) reopen it by
        // name; auto-remove still deletes it if the object dies before commit.
        file->close();
        m_files.push_back({std::move(file), target});
        return m_files.back().first.get();
    }

    // Renames every file over its target. When one cannot be, the ones already in place are removed
    // again: a set of pages is there whole or not at all.
    bool commit(QStringList* written, QString* why)
    {
        QStringList done;
        // Targets are renamed in the order they were added. On the first failure the earlier ones
        // are deleted, and the temporaries not yet renamed are removed when the object goes away.
        for (auto& [file, target] : m_files) {
            std::error_code error;
            // std::filesystem::rename replaces an existing target; the error_code overload reports
            // failure instead of throwing.
            std::filesystem::rename(QFile::encodeName(file->fileName()).toStdString(),
                QFile::encodeName(target).toStdString(), error);
            if (error) {
                setWhy(why, cannotWrite(target, QString::fromLocal8Bit(error.message())));
                for (const QString& path : std::as_const(done))
                    QFile::remove(path);
                return false;
            }
            // After the rename the temporary name no longer exists, so the destructor must not try
            // to remove it.
            file->setAutoRemove(false);
            done << target;
        }
        // written grows only once the whole set is in place.
        if (written)
            *written << done;
        return true;
    }

private:
    // Each temporary file, owned, paired with the target path it will become.
    std::vector<std::pair<std::unique_ptr<QTemporaryFile>, QString>> m_files;
};

// The page as a picture: white paper, the page's paint area inside its margins.
QImage pagePicture(const ReportDocument& document, int page)
{
    const QPageLayout layout = document.pageLayout();
    // The image covers the whole page at 150 dpi; a page 210 mm wide becomes 210 / 25.4 × 150 ≈
    // 1240 pixels.
    QImage image(layout.fullRectPixels(pictureDpi).size(), QImage::Format_RGB32);
    // 150 / 0.0254 ≈ 5906 dots per metre, so the PNG records 150 dpi.
    image.setDotsPerMeterX(qRound(pictureDpi / 0.0254));
    image.setDotsPerMeterY(qRound(pictureDpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The origin moves inside the margins, then the 96-dpi layout units are scaled up by 1.5625 so
    // paintPage draws the content area at picture resolution.
    painter.translate(layout.paintRectPixels(pictureDpi).topLeft());
    painter.scale(pictureDpi / documentDpi, pictureDpi / documentDpi);
    document.paintPage(painter, page);
    return image;
}

// "a/b.png" → "a/b_2.png" for the pages of a document of several.
QString pagePath(const QString& path, int page, int pages)
{
    if (pages == 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // The stem is the path minus its last suffix and that suffix's dot. Without a suffix the
    // number is just appended: "a/b", page 3 → "a/b_3".
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return stem % u'_' % QString::number(page + 1) % (suffix.isEmpty() ? QString() : u'.' % suffix);
}

// Renders every page before renaming any of them. A failed page returns at once, and StagedFiles
// removes the pictures already made. A document of zero pages commits nothing and returns true
// with written empty.
bool writePictures(const ReportDocument& document, const QString& path, QStringList* written, QString* why)
{
    StagedFiles staged;
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        const QString target = pagePath(path, page, pages);
        QTemporaryFile* file = staged.add(target, why);
        if (!file)
            return false;
        if (!pagePicture(document, page).save(file->fileName(), "PNG")) {
            // QImage::save gives no reason, so the message carries none.
            setWhy(why, cannotWrite(target, {}));
            return false;
        }
    }
    return staged.commit(written, why);
}

// The HTML page declares its encoding, so a browser never guesses another one for Chinese.
QString htmlPage(const QString& html, const QString& title)
{
    // Finds the charset value of an existing meta tag, in either the charset= form or the
    // http-equiv form; for content="text/html; charset=gbk", capture 1 is gbk alone.
    static const QRegularExpression charset(
        u"<meta[^>]*charset\\s*=\\s*[\"']?([^\"'\\s/>;]+)"_s, QRegularExpression::CaseInsensitiveOption);
    QString page = html;
    const QRegularExpressionMatch declared = charset.match(page);
    if (declared.hasMatch()) {
        // Only the declared name is replaced, because the bytes written are UTF-8 whatever it
        // said; the title is then left alone.
        page.replace(declared.capturedStart(1), declared.capturedLength(1), u"utf-8"_s);
        return page;
    }
    QString head = u"<meta charset=\"utf-8\">"_s;
    static const QRegularExpression titleTag(u"<title[\\s>]"_s, QRegularExpression::CaseInsensitiveOption);
    // A title is added only when one is given and the page has no <title> of its own.
    if (!title.isEmpty() && !titleTag.match(page).hasMatch())
        head += u"<title>"_s % title.toHtmlEscaped() % u"</title>"_s;
    static const QRegularExpression headStart(
        u"<head(\\s[^>]*)?>"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression htmlStart(
        u"<html(\\s[^>]*)?>"_s, QRegularExpression::CaseInsensitiveOption);
    // The head goes right after an opening <head>; failing that, a new head goes right after
    // <html>; failing that, it goes at the very start of the text.
    if (const QRegularExpressionMatch m = headStart.match(page); m.hasMatch())
        page.insert(m.capturedEnd(), head);
    else if (const QRegularExpressionMatch h = htmlStart.match(page); h.hasMatch())
        page.insert(h.capturedEnd(), u"<head>"_s % head % u"</head>"_s);
    else
        page.prepend(head);
    return page;
}

QString cleanText(QString text)
{
    // QTextDocument marks a line break inside a paragraph with U+2028 and an inline object such as
    // an image with U+FFFC. These become a newline and nothing, and non-breaking spaces become
    // plain ones, so exported cells carry no invisible characters.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QChar::Nbsp, u' ');
    text.remove(QChar::ObjectReplacementCharacter);
    return text.trimmed();
}

void collectTables(QTextFrame* frame, QList<QTextTable*>& tables)
{
    // Depth-first over frames in document order. Recursion stops at a table, so tables inside its
    // cells are not collected here; appendTable reaches them through cellText.
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        tables << table;
        return;
    }
    for (QTextFrame* child : frame->childFrames())
        collectTables(child, tables);
}

// The text of the paragraphs directly in a cell; tables inside it go to nested.
QString cellText(const QTextTableCell& cell, QList<QTextTable*>& nested)
{
    QStringList lines;
    // Walks the cell's direct children: blocks give lines, and any child frame is searched for
    // tables, since a table is itself a frame.
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame())
            collectTables(frame, nested);
        else if (it.currentBlock().isValid())
            lines << it.currentBlock().text();
    }
    return cleanText(lines.join(u'\n'));
}

// The rows of a table in the order they read: a table inside a cell follows the row that holds
// it, and a row that only holds tables (a layout row) is left out.
void appendTable(const QTextTable& table, Rows& rows)
{
    for (int r = 0; r < table.rows(); ++r) {
        QStringList cells;
        QList<QTextTable*> nested;
        bool empty = true;
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            // A merged cell's text stands at its first row and column only.
            cells << (cell.row() == r && cell.column() == c ? cellText(cell, nested) : QString());
            // empty stays true only if every cell in the row gave no text.
            empty = empty && cells.last().isEmpty();
        }
        // A row is kept when it has text, or when it has no nested table, so a blank data row
        // keeps its place. For example, a two-column layout row holding one inner table of three
        // rows gives just those three rows.
        if (!empty || nested.isEmpty())
            rows << cells;
        for (const QTextTable* inner : std::as_const(nested))
            appendTable(*inner, rows);
    }
}

// Every table of the document as rows, an empty row between two tables; without tables, one column
// of the document's paragraphs.
Rows documentRows(const QTextDocument& document)
{
    Rows rows;
    QList<QTextTable*> tables;
    collectTables(document.rootFrame(), tables);
    for (const QTextTable* table : std::as_const(tables)) {
        // An empty row separates two consecutive tables; none goes before the first.
        if (!rows.isEmpty())
            rows << QStringList();
        appendTable(*table, rows);
    }
    if (!tables.isEmpty())
        return rows;
    // Fallback for a document without tables: each non-empty cleaned paragraph becomes a
    // single-cell row.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = cleanText(block.text());
        if (!text.isEmpty())
            rows << QStringList {text};
    }
    return rows;
}

QByteArray csvBytes(const Rows& rows)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList values;
        for (const QString& value : row) {
            // A value holding the separator ";", a quote or a line break is quoted, with inner
            // quotes doubled: a;"b" becomes "a;""b""". Each row ends with CRLF, and shorter rows
            // are not padded.
            const bool quoted = value.contains(u';') || value.contains(u'"') || value.contains(u'\n')
                || value.contains(u'\r');
            values << (quoted ? u'"' % QString(value).replace(u"\""_s, u"\"\""_s) % u'"' : value);
        }
        text += values.join(u';') % u"\r\n"_s;
    }
    // The UTF-8 byte-order mark goes in front of the encoded text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Column widths in characters, a Chinese character counting two, for the longest line of each column.
QList<double> columnWidths(const Rows& rows)
{
    QList<double> widths;
    for (const QStringList& row : rows) {
        // A column gets its starting width of 8 when a row first reaches it.
        if (widths.size() < row.size())
            widths.resize(row.size(), 8);
        for (qsizetype c = 0; c < row.size(); ++c) {
            for (const QString& line : row.at(c).split(u'\n')) {
                // Two units of padding, then one unit per character below U+2E80 and two from
                // there up; each line of a multi-line value counts alone. "合计" gives 2 + 2 + 2 =
                // 6, so its column stays at 8; a 70-letter line gives 72, which is capped at 60.
                double units = 2;
                for (const QChar ch : line)
                    units += ch.unicode() >= 0x2E80 ? 2 : 1;
                widths[c] = qMin(60.0, qMax(widths.at(c), units));
            }
        }
    }
    return widths;
}

// Writes the rows as text cells in one sheet, streaming in constant memory.
bool writeWorkbook(const Rows& rows, const QString& title, const QString& file)
{
    lxw_workbook_options options {};
    // In constant-memory mode libxlsxwriter flushes each row as it goes, so cells must be written
    // row by row in ascending order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const QByteArray fileName = QFile::encodeName(file);
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, excelSheetName(title).toUtf8().constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format_index(textFormat, 49); // Excel's built-in text format "@"
    format_set_text_wrap(textFormat);
    const QList<double> widths = columnWidths(rows);
    // Widths and the text format are set for every column before any row is written; columns and
    // rows beyond the format's limits are dropped.
    for (qsizetype c = 0; c < widths.size() && c < LXW_COL_MAX; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet, col, col, widths.at(c), textFormat);
    }
    for (qsizetype r = 0; r < rows.size() && r < LXW_ROW_MAX; ++r) {
        const QStringList& row = rows.at(r);
        for (qsizetype c = 0; c < row.size() && c < LXW_COL_MAX; ++c) {
            // Empty values leave the cell blank rather than writing an empty string.
            if (row.at(c).isEmpty())
                continue;
            const QByteArray utf8 = excelCellUtf8(row.at(c));
            worksheet_write_string(
                sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), utf8.constData(), textFormat);
        }
    }
    // workbook_close writes the file, frees the workbook and reports whether writing worked.
    return workbook_close(book) == LXW_NO_ERROR;
}

bool writeSpreadsheet(const ReportDocument& document, const QString& title, const QString& path,
    QStringList* written, QString* why)
{
    // libxlsxwriter writes by file name rather than to a QIODevice, so the workbook goes to a
    // staged temporary that is renamed over path only when complete.
    StagedFiles staged;
    QTemporaryFile* file = staged.add(path, why);
    if (!file)
        return false;
    if (!writeWorkbook(documentRows(document.body()), title, file->fileName())) {
        setWhy(why, cannotWrite(path, {}));
        return false;
    }
    return staged.commit(written, why);
}

bool writeSingleFile(const ReportDocument& document, ReportExportFormat format, const QString& path,
    const QString& title, QString* why)
{
    // Formats that fit a single stream go through writeWhole. exportReport handles XLSX and PNG
    // before this point, and they give false here.
    switch (format) {
    case ReportExportFormat::Pdf:
        return writeWhole(
            path,
            [&](QSaveFile& file) {
                QPdfWriter writer(&file);
                writer.setResolution(pdfDpi);
                writer.setTitle(title);
                writer.setCreator(u"Quimbrel"_s);
                // Success requires print to report every page as printed.
                return document.print(writer) == document.pageCount();
            },
            why);
    case ReportExportFormat::Html:
        return writeWhole(
            path, [&](QSaveFile& file) { return file.write(htmlPage(document.html(), title).toUtf8()) >= 0; },
            why);
    case ReportExportFormat::Odt:
        return writeWhole(
            path,
            [&](QSaveFile& file) {
                // The ODF writer closes its device, which a QSaveFile must not be: it writes to memory.
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                QTextDocumentWriter writer(&buffer, "odf");
                return writer.write(&document.body()) && file.write(buffer.data()) == buffer.data().size();
            },
            why);
    case ReportExportFormat::Csv:
        return writeWhole(
            path, [&](QSaveFile& file) { return file.write(csvBytes(documentRows(document.body()))) >= 0; },
            why);
    case ReportExportFormat::Text:
        return writeWhole(
            path, [&](QSaveFile& file) { return file.write(document.plainText().toUtf8()) >= 0; }, why);
    case ReportExportFormat::Xlsx:
    case ReportExportFormat::Png:
        break;
    }
    return false;
}

} // namespace

QString reportExportSuffix(ReportExportFormat format)
{
    // The suffix without a dot; a value outside the enum gives an empty string.
    switch (format) {
    case ReportExportFormat::Pdf:
        return u"pdf"_s;
    case ReportExportFormat::Html:
        return u"html"_s;
    case ReportExportFormat::Odt:
        return u"odt"_s;
    case ReportExportFormat::Xlsx:
        return u"xlsx"_s;
    case ReportExportFormat::Csv:
        return u"csv"_s;
    case ReportExportFormat::Png:
        return u"png"_s;
    case ReportExportFormat::Text:
        return u"txt"_s;
    }
    return {};
}

bool exportReport(const ReportDocument& document, ReportExportFormat format, const QString& path,
    QString* why, QStringList* written, const QString& givenTitle)
{
    // written is cleared first and receives files only after a successful write.
    if (written)
        written->clear();
    // A path made only of spaces counts as no path.
    if (path.trimmed().isEmpty()) {
        setWhy(why, u"导出失败，没有指定文件名。"_s);
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // Only a newly created folder is passed to makeOwnerOnly; an existing one is left as it is.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            setWhy(why, u"导出失败，无法创建文件夹：\n"_s % QDir::toNativeSeparators(folder));
            return false;
        }
        makeOwnerOnly(folder);
    }
    // Without a given title, the title is the file name minus its last suffix: "out/sales.q1.pdf"
    // gives "sales.q1".
    const QString title = givenTitle.isEmpty() ? QFileInfo(path).completeBaseName() : givenTitle;
    switch (format) {
    case ReportExportFormat::Png:
        return writePictures(document, path, written, why);
    case ReportExportFormat::Xlsx:
        return writeSpreadsheet(document, title, path, written, why);
    default:
        break;
    }
    if (!writeSingleFile(document, format, path, title, why))
        return false;
    // Single-file formats report just path.
    if (written)
        *written << path;
    return true;
}
