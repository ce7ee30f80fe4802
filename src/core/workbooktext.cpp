// .csv and .txt: the encoding and the separator found from the content; quoted cells may hold
// separators, doubled quotes and line breaks.

#include "core/workbookparts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// Lines looked at to find the separator.
constexpr int sampleRecords = 20;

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

// Splits the text into records of fields.
class CsvScanner
{
public:
    CsvScanner(QStringView text, QChar separator)
        : m_text(text)
        , m_separator(separator)
    {
    }

    // The next record into fields; false at the end of the text. unterminated() tells of a quote
    // left open to the end of the text.
    bool next(QList<QString>& fields);
    bool unterminated() const { return m_unterminated; }
    // The line the last record started on (1-based).
    int recordLine() const { return m_recordLine; }
    qsizetype position() const { return m_pos; }

private:
    QString quotedField();

    QStringView m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_recordLine = 1;
    bool m_unterminated = false;
};

bool CsvScanner::next(QList<QString>& fields)
{
    fields.resize(0);
    if (m_pos >= m_text.size())
        return false;
    m_recordLine = m_line;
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
            field += m_text.mid(start, m_pos - start);
        fields.append(field);
        if (m_pos >= m_text.size())
            return true;
        const QChar c = m_text.at(m_pos++);
        if (c == m_separator)
            continue;
        if (c == u'\r' && m_pos < m_text.size() && m_text.at(m_pos) == u'\n')
            ++m_pos;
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
QChar detectSeparator(QStringView text)
{
    QChar best = u',';
    qsizetype bestColumns = 1;
    for (const QChar candidate : {u',', u'\t', u';'}) {
        CsvScanner scanner(text, candidate);
        QList<QString> fields;
        qsizetype columns = -1;
        bool consistent = true;
        for (int i = 0; i < sampleRecords && consistent && scanner.next(fields);) {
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
    bool decode(const QByteArray& bytes, QString* error);

    QString m_fileName;
    QString m_sheetName;
    QString m_text;
    QString m_encoding;
    QChar m_separator;
};

bool TextWorkbook::decode(const QByteArray& bytes, QString* error)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = u"UTF-8"_s;
        if (decodeWith(QStringDecoder(QStringConverter::Utf8), QByteArrayView(bytes).sliced(3), m_text))
            return true;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Excel's "Unicode text" is UTF-16 with a byte order mark.
        m_encoding = u"UTF-16"_s;
        const auto encoding
            = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        if (decodeWith(QStringDecoder(encoding), QByteArrayView(bytes).sliced(2), m_text))
            return true;
    } else if (bytes.contains('\0')) {
        *error = u"文件“%1”不是文本文件，也不是 Excel 工作簿，无法导入。"_s.arg(m_fileName);
        return false;
    } else if (decodeWith(QStringDecoder(QStringConverter::Utf8), bytes, m_text)) {
        m_encoding = u"UTF-8"_s;
        return true;
    } else if (isGbk(bytes) && decodeWith(QStringDecoder("GB18030"), bytes, m_text)) {
        m_encoding = u"GBK"_s;
        return true;
    }
    m_text.clear();
    *error
        = u"无法识别文件“%1”的文字编码（既不是 UTF-8 也不是 GBK），请用 Excel 或记事本另存为“CSV UTF-8”后再导入。"_s
              .arg(m_fileName);
    return false;
}

bool TextWorkbook::load(const QString& path, QString* error)
{
    const QFileInfo info(path);
    m_fileName = info.fileName();
    m_sheetName = info.completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"无法打开文件“%1”。"_s.arg(m_fileName);
        return false;
    }
    if (!decode(file.readAll(), error))
        return false;
    // Excel understands a first line "sep=;" as the separator to use.
    if (m_text.size() >= 5 && m_text.startsWith(u"sep=", Qt::CaseInsensitive)
        && (m_text.size() == 5 || m_text.at(5) == u'\r' || m_text.at(5) == u'\n')) {
        m_separator = m_text.at(4);
        m_text.remove(0, m_text.size() > 6 && m_text.at(5) == u'\r' && m_text.at(6) == u'\n' ? 7 : 6);
    } else {
        m_separator = detectSeparator(m_text);
    }
    return true;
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
    SheetBuilder builder(sheet, progress, -1);
    CsvScanner scanner(m_text, m_separator);
    QList<QString> fields;
    int row = 0;
    while (scanner.next(fields)) {
        if (scanner.unterminated()) {
            reason = u"文件“%1”第 %2 行的引号没有配对（从那里到文件末尾都成了一个单元格），请检查后再导入。"_s
                         .arg(m_fileName)
                         .arg(scanner.recordLine());
        } else if (fields.size() > maxColumns || ++row > maxRows) {
            reason = u"文件“%1”第 %2 行超出了工作表的范围（最多 1048576 行、16384 列）。"_s.arg(m_fileName)
                         .arg(scanner.recordLine());
        }
        if (!reason.isEmpty())
            break;
        builder.beginRow(scanner.recordLine());
        for (int i = 0; i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                builder.setCell(i, {WorkbookCell::Kind::Text, fields.at(i), 0});
        }
        if (!builder.endRow()) {
            reason = cancelledMessage();
            break;
        }
    }
    if (reason.isEmpty() && !builder.finish())
        reason = cancelledMessage();
    if (reason.isEmpty())
        return true;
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
