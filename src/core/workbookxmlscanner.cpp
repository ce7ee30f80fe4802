/*
 * Pull-parses XML from a QIODevice without building a tree, reading 64 KiB at a time into a buffer
 * that holds only bytes not yet consumed. next() returns start and end elements, skips processing
 * instructions and comments, and checks that each end tag matches the open one; the bytes of the
 * last tag stay in m_tag so attributes can be asked for until the next read. readText and
 * readBytes, called just after a start tag, gather the element's text up to its end tag. Any
 * failure sets m_error, after which next() returns only Invalid.
 */
#include "core/workbookxmlscanner.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace workbookparts
{

namespace
{

// Bytes asked of the device per read.
constexpr qint64 readChunk = 64 * 1024;
// No tag of a sheet comes near this; a longer one is damage.
constexpr qsizetype maxTagSize = 1024 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "x:row" gives "row"; a name without a prefix is returned whole.
QByteArrayView localPart(QByteArrayView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// Appends the character a reference such as "amp" or "#x4E2D" stands for; false when it is none.
bool appendReference(QByteArrayView reference, QString& out)
{
    if (reference == "lt")
        out += u'<';
    else if (reference == "gt")
        out += u'>';
    else if (reference == "amp")
        out += u'&';
    else if (reference == "quot")
        out += u'"';
    else if (reference == "apos")
        out += u'\'';
    else if (reference.startsWith('#')) {
        bool ok = false;
        // Decimal or hexadecimal code points. 0, surrogates and values past U+10FFFF are refused,
        // and the caller then keeps the reference as written.
        const bool hex = reference.size() > 1 && (reference.at(1) == 'x' || reference.at(1) == 'X');
        const uint code = reference.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        const char32_t c = code;
        out += QString::fromUcs4(&c, 1);
    } else {
        return false;
    }
    return true;
}

// UTF-8 text with its entities and character references decoded; an unknown one is kept as written.
QString decodeText(QByteArrayView raw)
{
    // Text without '&' is converted directly.
    if (!raw.contains('&'))
        return QString::fromUtf8(raw);
    QString out;
    out.reserve(raw.size());
    qsizetype from = 0;
    while (from < raw.size()) {
        const qsizetype amp = raw.indexOf('&', from);
        const qsizetype semicolon = amp < 0 ? -1 : raw.indexOf(';', amp);
        // An '&' with no later ';' copies the rest unchanged.
        if (amp < 0 || semicolon < 0) {
            out += QString::fromUtf8(raw.sliced(from));
            break;
        }
        out += QString::fromUtf8(raw.sliced(from, amp - from));
        // The ';' may be anywhere after the '&', so "& a;" is tried as the reference " a", fails
        // and is copied unchanged.
        if (!appendReference(raw.sliced(amp + 1, semicolon - amp - 1), out))
            out += QString::fromUtf8(raw.sliced(amp, semicolon - amp + 1));
        from = semicolon + 1;
    }
    return out;
}

} // namespace

XmlScanner::XmlScanner(QIODevice* device)
    : m_device(device)
{
}

XmlScanner::Token XmlScanner::fail()
{
    m_error = true;
    return Invalid;
}

// Returns false once the device gives an empty read while fewer than needed bytes are buffered.
// The consumed front is dropped before reading, so m_pos can move to 0 and callers must keep
// offsets relative to m_pos.
bool XmlScanner::fill(qsizetype needed)
{
    while (m_buffer.size() - m_pos < needed) {
        if (m_atEnd)
            return false;
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        const QByteArray more = m_device->read(readChunk);
        if (more.isEmpty())
            m_atEnd = true;
        m_buffer += more;
    }
    return true;
}

// Moves m_pos just past the next occurrence of end. Before each fill it keeps the last end.size()
// - 1 bytes, so a marker split across two chunks is still found; false at the end of input.
bool XmlScanner::skipUntil(QByteArrayView end)
{
    while (true) {
        const qsizetype found = QByteArrayView(m_buffer).indexOf(end, m_pos);
        if (found >= 0) {
            m_pos = found + end.size();
            return true;
        }
        m_pos = std::max(m_pos, m_buffer.size() - end.size() + 1);
        if (!fill(m_buffer.size() - m_pos + 1))
            return false;
    }
}

bool XmlScanner::readTag()
{
    // The '<' sits at m_pos, and i walks from the next byte, tracking quotes so a '>' inside an
    // attribute value does not end the tag. A bare '<', a tag longer than maxTagSize or the end of
    // input fails.
    qsizetype i = 1;
    char quote = 0;
    while (true) {
        if (m_pos + i >= m_buffer.size()) {
            if (i > maxTagSize || !fill(i + 1))
                return false;
            continue;
        }
        const char c = m_buffer.at(m_pos + i);
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return false;
        }
        ++i;
    }
    // m_tag gets the bytes between '<' and '>', e.g. "c r=\"A1\"/" for <c r="A1"/>, and m_pos
    // moves past the '>'.
    m_tag.resize(i - 1);
    std::copy(m_buffer.cbegin() + m_pos + 1, m_buffer.cbegin() + m_pos + i, m_tag.begin());
    m_pos += i + 1;
    return true;
}

XmlScanner::Token XmlScanner::openElement(qsizetype tagEnd, bool selfClosing)
{
    // The name runs to the first whitespace or to tagEnd, which excludes a trailing '/'. A second
    // root element fails.
    qsizetype nameEnd = 0;
    while (nameEnd < tagEnd && !isSpace(m_tag.at(nameEnd)))
        ++nameEnd;
    const QByteArrayView qualified = QByteArrayView(m_tag).first(nameEnd);
    if (qualified.isEmpty() || (m_depth == 0 && m_rootSeen))
        return fail();
    m_rootSeen = true;
    m_localName = localPart(qualified);
    // One name buffer per depth is kept and reused, so only a depth not reached before adds one.
    if (m_open.size() <= m_depth)
        m_open.emplace_back();
    m_open[m_depth].assign(qualified.data(), static_cast<size_t>(qualified.size()));
    ++m_depth;
    // A self-closing tag yields its EndElement on the next call to next or collectText.
    m_pendingEnd = selfClosing;
    return StartElement;
}

XmlScanner::Token XmlScanner::closeElement(QByteArrayView qualified)
{
    // Whitespace before the '>' of an end tag is allowed; the name must equal the open element's
    // qualified name, prefix included.
    qualified = qualified.trimmed();
    if (m_depth == 0
        || QByteArrayView(m_open[m_depth - 1].data(), qsizetype(m_open[m_depth - 1].size())) != qualified)
        return fail();
    --m_depth;
    m_localName = localPart(qualified);
    return EndElement;
}

XmlScanner::Token XmlScanner::next()
{
    if (m_error)
        return Invalid;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        --m_depth;
        return EndElement;
    }
    while (true) {
        // Text between tags is passed over; next() returns only markup.
        const qsizetype lt = m_buffer.indexOf('<', m_pos);
        if (lt < 0) {
            m_pos = m_buffer.size();
            // Running out of input is a normal end only after the root element has been opened and
            // closed.
            if (!fill(1))
                return m_depth == 0 && m_rootSeen ? EndDocument : fail();
            continue;
        }
        m_pos = lt;
        if (!fill(2))
            return fail();
        const char kind = m_buffer.at(m_pos + 1);
        if (kind == '?' || kind == '!') {
            // Asks for the nine bytes of "<![CDATA["; near the end of input fewer may be there,
            // and the prefix tests then fail.
            fill(9);
            const QByteArrayView ahead = QByteArrayView(m_buffer).sliced(m_pos);
            // Processing instructions and comments are skipped anywhere and CDATA only inside an
            // element; any other "<!", such as a DOCTYPE, fails.
            const bool skipped = kind == '?'               ? skipUntil("?>")
                : ahead.startsWith("<!--")                 ? skipUntil("-->")
                : ahead.startsWith("<![CDATA[") && m_depth ? skipUntil("]]>")
                                                           : false;
            if (!skipped)
                return fail();
            continue;
        }
        if (!readTag())
            return fail();
        if (m_tag.startsWith('/'))
            return closeElement(QByteArrayView(m_tag).sliced(1));
        const bool selfClosing = m_tag.endsWith('/');
        return openElement(m_tag.size() - (selfClosing ? 1 : 0), selfClosing);
    }
}

// Scans name="value" pairs after the tag's name, with either quote, comparing local names, and
// returns the raw bytes between the quotes with entities still encoded. An empty view means
// absent, and is also returned when the list is malformed before the wanted name.
QByteArrayView XmlScanner::rawAttribute(QByteArrayView localName) const
{
    const QByteArrayView tag(m_tag);
    qsizetype i = 0;
    while (i < tag.size() && !isSpace(tag.at(i)))
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && isSpace(tag.at(i)))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && tag.at(i) != '=' && !isSpace(tag.at(i)))
            ++i;
        const QByteArrayView attributeName = tag.sliced(nameStart, i - nameStart);
        while (i < tag.size() && isSpace(tag.at(i)))
            ++i;
        if (i + 1 >= tag.size() || tag.at(i) != '=')
            return {};
        ++i;
        while (i < tag.size() && isSpace(tag.at(i)))
            ++i;
        if (i >= tag.size() || (tag.at(i) != '"' && tag.at(i) != '\''))
            return {};
        const qsizetype close = tag.indexOf(tag.at(i), i + 1);
        if (close < 0)
            return {};
        if (sameName(localPart(attributeName), localName))
            return tag.sliced(i + 1, close - i - 1);
        i = close + 1;
    }
    return {};
}

QString XmlScanner::attribute(QByteArrayView localName) const
{
    return decodeText(rawAttribute(localName));
}

// Called with m_pos past "<![CDATA["; copies bytes up to "]]>" unchanged, keeping the last two
// bytes before each refill so a split "]]>" is found. An unterminated section fails the scanner.
void XmlScanner::readCdata(QString& text)
{
    QByteArray data;
    while (true) {
        const qsizetype found = QByteArrayView(m_buffer).indexOf("]]>", m_pos);
        if (found >= 0) {
            data += QByteArrayView(m_buffer).sliced(m_pos, found - m_pos);
            m_pos = found + 3;
            break;
        }
        const qsizetype keep = std::max(m_pos, m_buffer.size() - 2);
        data += QByteArrayView(m_buffer).sliced(m_pos, keep - m_pos);
        m_pos = keep;
        if (!fill(m_buffer.size() - m_pos + 1)) {
            fail();
            return;
        }
    }
    text += QString::fromUtf8(data);
}

QString XmlScanner::readText()
{
    const QString head = collectText();
    // collectText returns the decoded text up to the last CDATA section; what came after it is
    // still raw in m_pending.
    return head.isEmpty() ? decodeText(m_pending) : head + decodeText(m_pending);
}

QByteArrayView XmlScanner::readBytes()
{
    const QString head = collectText();
    // With no CDATA and no reference the raw bytes are returned unconverted; otherwise the decoded
    // text is re-encoded into m_decoded. Either view lasts only until the next text read.
    if (head.isEmpty() && !m_pending.contains('&'))
        return m_pending;
    m_decoded = (head + decodeText(m_pending)).toUtf8();
    return m_decoded;
}

// Must follow a StartElement. For a self-closing element it takes the pending end and returns
// nothing; otherwise it reads until the end tag that brings the depth back to outer, so text
// inside child elements is included while their tags are consumed through next().
QString XmlScanner::collectText()
{
    m_pending.resize(0);
    if (m_pendingEnd) {
        m_pendingEnd = false;
        --m_depth;
        return {};
    }
    const size_t outer = m_depth - 1;
    QString text;
    QByteArray& pending = m_pending; // undecoded text since the last markup
    while (!m_error) {
        const qsizetype lt = m_buffer.indexOf('<', m_pos);
        if (lt < 0) {
            pending += QByteArrayView(m_buffer).sliced(m_pos);
            m_pos = m_buffer.size();
            if (!fill(1))
                fail();
            continue;
        }
        pending += QByteArrayView(m_buffer).sliced(m_pos, lt - m_pos);
        m_pos = lt;
        if (!fill(2)) {
            fail();
            continue;
        }
        fill(9);
        const QByteArrayView ahead = QByteArrayView(m_buffer).sliced(m_pos);
        if (ahead.startsWith("<![CDATA[")) {
            text += decodeText(pending);
            pending.resize(0);
            m_pos += 9;
            readCdata(text);
            continue;
        }
        if (ahead.startsWith("<!--") || ahead.startsWith("<?")) {
            if (!skipUntil(ahead.startsWith("<?") ? "?>" : "-->"))
                fail();
            continue;
        }
        const Token token = next();
        if (token == EndElement && m_depth == outer)
            break;
        // A self-closing child's end is taken at once so its element stays out of the count of
        // open ones.
        if (token == StartElement && m_pendingEnd)
            next();
    }
    return text;
}

} // namespace workbookparts
