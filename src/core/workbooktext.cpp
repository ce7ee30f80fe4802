// .csv and .txt: the encoding and the separator found from the content; quoted cells may hold
// separators, doubled quotes and line breaks.

#include "core/workbookparts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <utility>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// Lines looked at to find the separator, and the text they are taken from.
constexpr int sampleRecords = 20;
constexpr qsizetype sampleSize = 64 * 1024;
constexpr qint64 readChunk = 1024 * 1024;

bool isGbk(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const quint8*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (b[i] < 0x80)
            continue;
        if (b[i] == 0x80 || b[i] == 0xFF || i + 1 >= n)
            return false;
        const quint8 second = b[i + 1];
        if (second >= 0x30 && second <= 0x39) { // a four-byte GB18030 sequence
            if (i + 3 >= n || b[i + 2] < 0x81 || b[i + 2] > 0xFE || b[i + 3] < 0x30 || b[i + 3] > 0x39)
                return false;
            i += 3;
            continue;
        }
        if (second < 0x40 || second == 0x7F || second == 0xFF)
            return false;
        ++i;
    }
    return true;
}

bool decodeWith(QStringDecoder&& decoder, QByteArrayView bytes, QString& text)
{
    if (!decoder.isValid())
        return false;
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Splits text into records of fields. Text is added in pieces as it is decoded; a record that runs
// past the end of the text so far waits for more.
class CsvScanner
{
public:
    enum Result { Record, End, NeedMore };

    explicit CsvScanner(QChar separator)
        : m_separator(separator)
    {
    }

    // More text; final when it reaches the end of the file.
    void append(QStringView more, bool final);
    Result next(QList<QString>& fields);
    // A quote left open to the end of the file (the last record then holds the rest of the file).
    bool unterminated() const { return m_unterminated; }
    // The line the last record started on (1-based).
    int recordLine() const { return m_recordLine; }

private:
    bool readRecord(QList<QString>& fields);
    QString quotedField();

    QString m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    bool m_final = false;
    int m_line = 1;
    int m_recordLine = 1;
    bool m_unterminated = false;
};

void CsvScanner::append(QStringView more, bool final)
{
    m_text.remove(0, m_pos);
    m_pos = 0;
    m_text += more;
    m_final = final;
}

CsvScanner::Result CsvScanner::next(QList<QString>& fields)
{
    fields.resize(0);
    if (m_pos >= m_text.size())
        return m_final ? End : NeedMore;
    const qsizetype start = m_pos;
    const int line = m_line;
    m_recordLine = m_line;
    if (readRecord(fields) || m_final)
        return Record;
    // The record may go on in the text still to come.
    m_pos = start;
    m_line = line;
    m_unterminated = false;
    return NeedMore;
}

// False when the record ran into the end of the text without its line end.
bool CsvScanner::readRecord(QList<QString>& fields)
{
    while (true) {
        QString field;
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'"')
            field = quotedField();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) != m_separator && m_text.at(m_pos) != u'\n'
            && m_text.at(m_pos) != u'\r')
            ++m_pos;
        // Text after a closing quote is kept, not dropped.
        if (m_pos > start)
            field += QStringView(m_text).sliced(start, m_pos - start);
        fields.append(field);
        if (m_pos >= m_text.size())
            return false;
        const QChar c = m_text.at(m_pos++);
        if (c == m_separator)
            continue;
        if (c == u'\r') {
            if (m_pos >= m_text.size())
                return false;
            if (m_text.at(m_pos) == u'\n')
                ++m_pos;
        }
        ++m_line;
        return true;
    }
}

QString CsvScanner::quotedField()
{
    QString field;
    ++m_pos;
    while (m_pos < m_text.size()) {
        const QChar c = m_text.at(m_pos++);
        if (c == u'"') {
            if (m_pos < m_text.size() && m_text.at(m_pos) == u'"') {
                field += u'"';
                ++m_pos;
                continue;
            }
            return field;
        }
        if (c == u'\n' || (c == u'\r' && (m_pos >= m_text.size() || m_text.at(m_pos) != u'\n')))
            ++m_line;
        field += c;
    }
    m_unterminated = true;
    return field;
}

// The separator that splits the first lines into the same number of columns, most columns first.
QChar detectSeparator(QStringView sample, bool whole)
{
    QChar best = u',';
    qsizetype bestColumns = 1;
    for (const QChar candidate : {u',', u'\t', u';'}) {
        CsvScanner scanner(candidate);
        scanner.append(sample, whole);
        QList<QString> fields;
        qsizetype columns = -1;
        bool consistent = true;
        for (int i = 0; i < sampleRecords && consistent && scanner.next(fields) == CsvScanner::Record;) {
            if (fields.size() == 1 && fields.first().isEmpty())
                continue; // an empty line says nothing
            consistent = columns < 0 || columns == fields.size();
            columns = fields.size();
            ++i;
        }
        if (consistent && columns > bestColumns) {
            best = candidate;
            bestColumns = columns;
        }
    }
    return best;
}

// The file is read twice: whole when opened, to find its encoding and separator, then in pieces
// while the sheet is read, so that its text is never held whole beside the cells.
class TextWorkbook : public Workbook
{
public:
    bool load(const QString& path, QString* error);

    QStringList sheetNames() const override { return {m_sheetName}; }
    bool readSheet(
        const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress) override;
    QString detectedEncoding() const override { return m_encoding; }
    QChar detectedSeparator() const override { return m_separator; }

private:
    bool decode(const QByteArray& bytes, QString& text, QString* error);
    bool readRecords(QFile& file, SheetBuilder& builder, QString& reason);

    QString m_path;
    QString m_fileName;
    QString m_sheetName;
    QString m_encoding;
    QByteArray m_decoderName;
    qint64 m_textStart = 0; // after a byte order mark
    QChar m_separator;
    bool m_separatorLine = false; // a first line "sep=;"
};

bool TextWorkbook::decode(const QByteArray& bytes, QString& text, QString* error)
{
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = u"UTF-8"_s;
        m_decoderName = "UTF-8";
        m_textStart = 3;
    } else if (utf16) {
        // Excel's "Unicode text" is UTF-16 with a byte order mark.
        m_encoding = u"UTF-16"_s;
        m_decoderName = bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
        m_textStart = 2;
    } else if (bytes.contains('\0')) {
        *error = u"文件“%1”不是文本文件，也不是 Excel 工作簿，无法导入。"_s.arg(m_fileName);
        return false;
    } else if (decodeWith(QStringDecoder(QStringConverter::Utf8), bytes, text)) {
        m_encoding = u"UTF-8"_s;
        m_decoderName = "UTF-8";
        return true;
    } else if (isGbk(bytes)) {
        m_encoding = u"GBK"_s;
        m_decoderName = "GB18030";
    }
    if (!m_decoderName.isEmpty()
        && decodeWith(
            QStringDecoder(m_decoderName.constData()), QByteArrayView(bytes).sliced(m_textStart), text))
        return true;
    text.clear();
    *error
        = u"无法识别文件“%1”的文字编码（既不是 UTF-8 也不是 GBK），请用 Excel 或记事本另存为“CSV UTF-8”后再导入。"_s
              .arg(m_fileName);
    return false;
}

bool TextWorkbook::load(const QString& path, QString* error)
{
    const QFileInfo info(path);
    m_path = path;
    m_fileName = info.fileName();
    m_sheetName = info.completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"无法打开文件“%1”。"_s.arg(m_fileName);
        return false;
    }
    QString text;
    if (!decode(file.readAll(), text, error))
        return false;
    // Excel understands a first line "sep=;" as the separator to use.
    if (text.size() >= 5 && text.startsWith(u"sep=", Qt::CaseInsensitive)
        && (text.size() == 5 || text.at(5) == u'\r' || text.at(5) == u'\n')) {
        m_separator = text.at(4);
        m_separatorLine = true;
    } else {
        m_separator = detectSeparator(
            QStringView(text).first(std::min<qsizetype>(text.size(), sampleSize)), text.size() <= sampleSize);
    }
    return true;
}

bool TextWorkbook::readRecords(QFile& file, SheetBuilder& builder, QString& reason)
{
    QStringDecoder decoder(m_decoderName.constData());
    CsvScanner scanner(m_separator);
    QList<QString> fields;
    int row = 0;
    bool skipLine = m_separatorLine;
    while (true) {
        const CsvScanner::Result result = scanner.next(fields);
        if (result == CsvScanner::End)
            return true;
        if (result == CsvScanner::NeedMore) {
            const QByteArray chunk = file.read(readChunk);
            scanner.append(QString(decoder.decode(chunk)), file.atEnd() || chunk.isEmpty());
            continue;
        }
        if (std::exchange(skipLine, false))
            continue;
        if (scanner.unterminated()) {
            reason = u"文件“%1”第 %2 行的引号没有配对（从那里到文件末尾都成了一个单元格），请检查后再导入。"_s
                         .arg(m_fileName)
                         .arg(scanner.recordLine());
            return false;
        }
        if (fields.size() > maxColumns || ++row > maxRows) {
            reason = u"文件“%1”第 %2 行超出了工作表的范围（最多 1048576 行、16384 列）。"_s.arg(m_fileName)
                         .arg(scanner.recordLine());
            return false;
        }
        builder.beginRow(scanner.recordLine());
        for (int i = 0; i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                builder.setCell(i, {WorkbookCell::Kind::Text, fields.at(i), 0});
        }
        if (!builder.endRow()) {
            reason = cancelledMessage();
            return false;
        }
    }
}

bool TextWorkbook::readSheet(
    const QString& name, SheetData& sheet, QString* error, const WorkbookProgress& progress)
{
    QString ignored;
    QString& reason = error ? *error : ignored;
    reason.clear();
    if (name.compare(m_sheetName, Qt::CaseInsensitive) != 0) {
        reason = u"文件“%1”中没有名为“%2”的表。"_s.arg(m_fileName, name);
        return false;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_textStart)) {
        reason = u"无法打开文件“%1”。"_s.arg(m_fileName);
        return false;
    }
    SheetBuilder builder(sheet, progress, -1);
    if (readRecords(file, builder, reason) && builder.finish())
        return true;
    if (reason.isEmpty())
        reason = cancelledMessage();
    sheet = SheetData();
    return false;
}

} // namespace

std::unique_ptr<Workbook> openText(const QString& path, QString* error)
{
    QString ignored;
    auto workbook = std::make_unique<TextWorkbook>();
    if (!workbook->load(path, error ? error : &ignored))
        return nullptr;
    return workbook;
}

} // namespace workbookparts
