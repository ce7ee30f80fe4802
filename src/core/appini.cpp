#include "core/appini.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <utility>

using namespace Qt::StringLiterals;

// How a line is held in memory: Line::text is the line exactly as the file has it, without the
// '\n' that ends it, so writing the lines back reproduces the file byte for byte. A CR of a CRLF
// ending stays at the end of the text, a UTF-8 byte-order mark stays as U+FEFF at the start of
// the first line, and the bytes of a line that is not valid UTF-8 (an old GBK file, say) are each
// held as one lone surrogate U+DC80..U+DCFF, which no valid UTF-8 text can decode to. Parsing
// looks through all three; names and values never see them.

namespace
{

constexpr char16_t kBom = 0xFEFF;
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c < 0xDC80 || c > 0xDCFF)
        return false;
    return i == 0 || !text.at(i - 1).isHighSurrogate();
}

QString decodeLine(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text.append(QChar(char16_t(u < 0x80 ? u : kEscapeBase + u)));
    }
    return text;
}

QByteArray encodeLine(const QString& text)
{
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscapedByte(text, i))
            continue;
        out += QStringView(text).mid(start, i - start).toUtf8();
        out += char(text.at(i).unicode() - kEscapeBase);
        start = i + 1;
    }
    out += QStringView(text).mid(start).toUtf8();
    return out;
}

// A line as it reads once the byte-order mark, the CR and the surrounding blanks are gone; bytes
// that were not UTF-8 show as U+FFFD.
QString plainText(const QString& text)
{
    QString s = text;
    if (s.startsWith(QChar(kBom)))
        s.remove(0, 1);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isEscapedByte(s, i))
            s[i] = QChar::ReplacementCharacter;
    }
    return s.trimmed();
}

bool isComment(const QString& plain)
{
    return plain.startsWith(u';') || plain.startsWith(u'#');
}

// "[name]" gives the trimmed name; anything else (including a damaged "[name") gives false.
bool sectionHeader(const QString& plain, QString* name)
{
    if (plain.size() < 2 || !plain.startsWith(u'[') || !plain.endsWith(u']'))
        return false;
    *name = plain.mid(1, plain.size() - 2).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

QString writeError(const QString& path, const QString& reason)
{
    return u"无法写入设置文件：%1（%2）"_s.arg(QDir::toNativeSeparators(path), reason);
}

enum class ReadResult { Read, Missing, Failed };

// Reads the file's lines. A missing file is not a failure; it simply has no lines.
ReadResult readFileLines(const QString& path, QStringList* lines, QString* reason)
{
    lines->clear();
    QFile file(path);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return ReadResult::Failed;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return ReadResult::Failed;
    }
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data.remove(0, 3);
    const QList<QByteArray> parts = data.split('\n');
    // The piece after a final newline is empty and is not a line of its own.
    const qsizetype count = (!parts.isEmpty() && parts.last().isEmpty()) ? parts.size() - 1 : parts.size();
    for (qsizetype i = 0; i < count; ++i)
        lines->append(decodeLine(parts.at(i)));
    if (bom) {
        if (lines->isEmpty())
            lines->append(QString());
        (*lines)[0].prepend(QChar(kBom));
    }
    return ReadResult::Read;
}

// Gives every line the section it belongs to and, for a "key=value" line, its name and value.
// Lines that are neither (comments, blanks, "=value", "[broken", any other text) keep only their
// text. A template only so that it can fill AppIni's private line type.
template <class LineT> QList<LineT> parseLines(const QStringList& texts)
{
    QList<LineT> lines;
    lines.reserve(texts.size());
    QString section;
    for (const QString& text : texts) {
        LineT line;
        line.text = text;
        const QString plain = plainText(text);
        QString name;
        if (sectionHeader(plain, &name)) {
            section = name;
        } else if (!plain.isEmpty() && !isComment(plain)) {
            const qsizetype eq = plain.indexOf(u'=');
            if (eq > 0) {
                line.key = plain.left(eq).trimmed();
                line.value = plain.mid(eq + 1).trimmed();
            }
        }
        line.section = section;
        lines.append(line);
    }
    return lines;
}

} // namespace

AppIni::AppIni(QString path)
    : m_path(std::move(path))
{
    reload();
}

void AppIni::reload()
{
    QStringList texts;
    QString reason;
    // A settings file that cannot be read gives the defaults, like a missing one.
    readFileLines(m_path, &texts, &reason);
    m_lines = parseLines<Line>(texts);
}

int AppIni::findKey(const QString& section, const QString& key) const
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        if (!line.key.isEmpty() && sameName(line.key, k) && sameName(line.section, s))
            return int(i);
    }
    return -1;
}

QString AppIni::readString(const QString& section, const QString& key, const QString& def) const
{
    const int i = findKey(section, key);
    return i < 0 ? def : m_lines.at(i).value;
}

int AppIni::readInt(const QString& section, const QString& key, int def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    bool ok = false;
    const int v = m_lines.at(i).value.toInt(&ok, 10);
    return ok ? v : def;
}

bool AppIni::readBool(const QString& section, const QString& key, bool def) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return def;
    bool ok = false;
    // Any integer counts, even one too large for an int.
    const qlonglong v = m_lines.at(i).value.toLongLong(&ok, 10);
    return ok ? v != 0 : def;
}

bool AppIni::writeInt(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool AppIni::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? u"1"_s : u"0"_s);
}

bool AppIni::writeString(const QString& section, const QString& key, const QString& value)
{
    return writeStrings(section, {{key, value}});
}

bool AppIni::writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    const QString s = section.trimmed();
    // The file has no escaping, so a name or value that would read back as something else
    // (or break the lines around it) is refused rather than written.
    if (s.isEmpty() || s.contains(u'[') || s.contains(u']') || hasLineBreak(s)) {
        m_lastError = writeError(m_path, u"节名无效：%1"_s.arg(section));
        return false;
    }
    for (const auto& [key, value] : values) {
        const QString k = key.trimmed();
        if (k.isEmpty() || k.contains(u'=') || k.startsWith(u'[') || isComment(k) || hasLineBreak(k)) {
            m_lastError = writeError(m_path, u"键名无效：%1"_s.arg(key));
            return false;
        }
        if (hasLineBreak(value)) {
            m_lastError = writeError(m_path, u"%1 的值不能含有换行"_s.arg(k));
            return false;
        }
    }

    // Start from the file as it is now, so that a write made meanwhile through another AppIni on
    // the same file is kept.
    QStringList texts;
    QString reason;
    if (readFileLines(m_path, &texts, &reason) == ReadResult::Failed) {
        m_lastError = writeError(m_path, reason);
        return false;
    }
    m_lines = parseLines<Line>(texts);
    for (const auto& [key, value] : values)
        setInLines(s, key.trimmed(), value);

    if (save())
        return true;
    // What is read back stays what the file holds.
    m_lines = parseLines<Line>(texts);
    return false;
}

void AppIni::setInLines(const QString& s, const QString& k, const QString& value)
{
    const int found = findKey(s, k);
    if (found >= 0) {
        Line& line = m_lines[found];
        const qsizetype eq = line.text.indexOf(u'=');
        const QString ownEol = line.text.endsWith(u'\r') ? u"\r"_s : QString();
        line.text = line.text.left(eq + 1) + value + ownEol;
        line.value = value.trimmed();
        return;
    }
    // New lines follow the line ends the file already uses.
    const bool crlf = !m_lines.isEmpty() && m_lines.first().text.endsWith(u'\r');
    const QString eol = crlf ? u"\r"_s : QString();

    Line added;
    added.section = s;
    added.key = k;
    added.value = value.trimmed();
    added.text = k + u'=' + value + eol;

    // A new key goes after the last key of the section's first block (or right after its
    // header), so comments and blank lines before the next section stay with that section.
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines.at(i);
        QString name;
        const bool header = sectionHeader(plainText(line.text), &name);
        if (at < 0) {
            if (header && sameName(name, s))
                at = i + 1;
        } else if (header) {
            break;
        } else if (!line.key.isEmpty()) {
            at = i + 1;
        }
    }
    if (at >= 0) {
        m_lines.insert(at, added);
    } else {
        Line header;
        header.section = s;
        header.text = u'[' + s + u']' + eol;
        m_lines.append(header);
        m_lines.append(added);
    }
}

bool AppIni::save()
{
    QByteArray data;
    for (const Line& line : std::as_const(m_lines)) {
        data += encodeLine(line.text);
        data += '\n';
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = writeError(m_path, file.errorString());
        return false;
    }
    // The buffer is flushed and checked before the commit: a full disk must fail here and leave the
    // old file in place, never replace it with a short one.
    if (file.write(data) != data.size() || !file.flush()) {
        m_lastError = writeError(m_path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_lastError = writeError(m_path, file.errorString());
        return false;
    }
    m_lastError.clear();
    return true;
}
