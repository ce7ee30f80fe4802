#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

// A lean pull reader for the largest part of an .xlsx, the sheet: several times faster than
// QXmlStreamReader on millions of small elements. It reads elements with their attributes and the
// text inside an element, decodes the XML entities and character references, skips comments and
// processing instructions, takes CDATA as text, and checks that elements nest properly. Document
// type declarations are refused. Only the workbook*.cpp files include this.

namespace workbookparts
{

// Names compared without a call into the library: the sheet compares a few per cell.
inline bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

class XmlScanner
{
public:
    enum Token { StartElement, EndElement, EndDocument, Invalid };

    explicit XmlScanner(QIODevice* device);

    // The next start or end tag; text between tags is skipped. A self-closing element gives its
    // StartElement and then its EndElement.
    Token next();
    // The local name of the current element (without a namespace prefix).
    QByteArrayView name() const { return m_localName; }
    // An attribute of the current start tag by its local name, entities decoded; valid until next().
    QString attribute(QByteArrayView localName) const;
    // The raw bytes of an attribute (for numbers and references, which have no entities).
    QByteArrayView rawAttribute(QByteArrayView localName) const;
    // From a StartElement: the text inside it, child elements' texts included, up to and including
    // its end tag.
    QString readText();
    // The same as UTF-8 bytes, valid until the next call of readText() or readBytes().
    QByteArrayView readBytes();
    void skipElement() { readText(); }

    bool hasError() const { return m_error; }

private:
    bool fill(qsizetype needed);
    bool readTag();
    bool skipUntil(QByteArrayView end);
    void readCdata(QString& text);
    // Reads to the end of the current element: the text before the last CDATA section decoded in
    // the result (mostly empty), the text after it undecoded in m_pending.
    QString collectText();
    Token openElement(qsizetype tagEnd, bool selfClosing);
    Token closeElement(QByteArrayView qualifiedName);
    Token fail();

    QIODevice* m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_error = false;
    bool m_pendingEnd = false; // a self-closing element's EndElement is still to come
    bool m_rootSeen = false;
    QByteArrayView m_localName;
    QByteArray m_tag; // the current tag's text between < and >
    QByteArray m_pending; // text read, still to decode
    QByteArray m_decoded;
    std::vector<std::string> m_open; // names of the open elements
    size_t m_depth = 0;
};

} // namespace workbookparts
