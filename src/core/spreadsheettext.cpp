/*
 * Brings sheet names and cell texts within the limits of libxlsxwriter and Excel before an export
 * writes them.
 */
#include "core/spreadsheettext.h"

#include <QStringView>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{
// The longest text an Excel cell holds.
constexpr int maxCellText = 32767;
} // namespace

QString excelSheetName(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    }
    if (name.size() > LXW_SHEETNAME_MAX)
        name.truncate(
            name.at(LXW_SHEETNAME_MAX - 1).isHighSurrogate() ? LXW_SHEETNAME_MAX - 1 : LXW_SHEETNAME_MAX);
    // Apostrophes are stripped after truncation, so the name can end up shorter than the limit.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    // A name of only spaces also falls back to Sheet1; a name that is not blank keeps its spaces.
    return name.trimmed().isEmpty() ? u"Sheet1"_s : name;
}

QByteArray excelCellUtf8(QString text)
{
    if (text.size() > maxCellText)
        text.truncate(text.at(maxCellText - 1).isHighSurrogate() ? maxCellText - 1 : maxCellText);
    return text.toUtf8();
}
