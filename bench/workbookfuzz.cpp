// Mutates small workbooks of every format (bytes flipped, the file cut short, a range duplicated or
// zeroed) and opens and reads each: nothing may crash, every refusal must carry a reason, and what
// is read must hang together.
//
//   quimbrel-workbookfuzz [ROUNDS] [SEED]     (defaults: 600 rounds, seed 1)

#include "core/workbook.h"
#include "support/workbookfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace workbookfiles;

namespace
{

// suffix names the case file's extension; bytes is the unmutated content that every round copies
// before changing it.
struct Fixture {
    QString suffix;
    QByteArray bytes;
};

// Builds the seed files: a written sample .xlsx when it can be written and read back, two
// hand-made .xlsx variants, a .xls, a .csv and a tab-separated .txt. At least five entries are
// always added, so main never picks from an empty list.
QList<Fixture> fixtures(const QTemporaryDir& dir)
{
    QList<Fixture> result;
    const QString sample = dir.filePath(u"sample.xlsx"_s);
    QFile file(sample);
    if (writeSampleXlsx(sample) && file.open(QIODevice::ReadOnly))
        result.append({u"xlsx"_s, file.readAll()});
    // One plain shared string and one made of two rich-text runs, so both string forms are fuzzed.
    const QByteArray shared = "<si><t>甲</t></si><si><r><t>乙</t></r><r><t>丙</t></r></si>";
    const QByteArray styles
        = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
          "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>";
    // The sheet covers a shared string, an inline string, a date-formatted number, a boolean, a
    // formula without a value, an error and a merged range.
    const QByteArray sheet
        = "<dimension ref=\"A1:C3\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
          "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>丁</t></is></c></row>"
          "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45482</v></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
          "<c r=\"C2\"><f>A2+1</f></c></row><row r=\"3\"><c r=\"A3\" t=\"e\"><v>#N/A</v></c>"
          "<c r=\"B3\"><v>1.5</v></c></row></sheetData><mergeCells><mergeCell ref=\"B3:C3\"/></mergeCells>";
    result.append({u"xlsx"_s, xlsx(sheet, shared, styles)});
    result.append({u"xlsx"_s, xlsx(sheet, shared, styles, true, true)});
    result.append({u"xls"_s, sampleXls()});
    result.append({u"csv"_s, sampleCsv()});
    // The .txt is the CSV sample with tabs in place of commas, encoded as GBK, so a non-UTF-8
    // reader path is fuzzed too.
    QStringEncoder gbk("GBK");
    result.append({u"txt"_s, gbk.encode(QString::fromUtf8(sampleCsv()).replace(u',', u'\t'))});
    return result;
}

// Takes the bytes by value, so the fixture is untouched, and applies one of four mutations; how
// receives a description for the report.
QByteArray mutate(QByteArray bytes, QRandomGenerator& random, QString& how)
{
    // A random index in [0, size), or 0 when size is 0, so empty input never asks the generator
    // for a zero bound.
    const auto at = [&](qsizetype size) {
        return size > 0 ? static_cast<qsizetype>(random.bounded(quint32(size))) : 0;
    };
    switch (random.bounded(4)) {
    case 0: {
        // 1 to 8 random bytes are overwritten; the same position may be hit more than once.
        const int flips = 1 + static_cast<int>(random.bounded(8));
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
            bytes[at(bytes.size())] = static_cast<char>(random.bounded(256));
        how = u"%1 bytes changed"_s.arg(flips);
        break;
    }
    case 1:
        // The new length is below the old one, e.g. 1000 bytes become 0 to 999.
        bytes.truncate(at(bytes.size()));
        how = u"cut to %1 bytes"_s.arg(bytes.size());
        break;
    case 2: {
        const qsizetype from = at(bytes.size());
        // Length is 1 up to the bytes left after from, capped at 2048; e.g. size 100 and from 90
        // give 1 to 10 bytes.
        const qsizetype length = at(std::min<qsizetype>(bytes.size() - from, 2048)) + 1;
        const qsizetype to = at(bytes.size());
        bytes.insert(to, bytes.mid(from, length));
        how = u"%1 bytes at %2 repeated at %3"_s.arg(length).arg(from).arg(to);
        break;
    }
    default: {
        const qsizetype from = at(bytes.size());
        // 1 to 512 bytes are zeroed, capped at the end of the data; e.g. size 100 and from 95 zero
        // at most 5.
        const qsizetype length = std::min<qsizetype>(bytes.size() - from, 1 + at(512));
        bytes.replace(from, length, QByteArray(length, '\0'));
        how = u"%1 bytes at %2 zeroed"_s.arg(length).arg(from);
        break;
    }
    }
    return bytes;
}

// Empty when the outcome is sound; otherwise what is wrong with it.
QString check(const QString& path, int& opened, int& read)
{
    // A refusal counts as sound as long as it gives a reason; opened and read are counted through
    // the references for the summary.
    QString error;
    const std::unique_ptr<Workbook> workbook = Workbook::open(path, &error);
    if (!workbook)
        return error.isEmpty() ? u"refused without a reason"_s : QString();
    ++opened;
    for (const QString& name : workbook->sheetNames()) {
        SheetData sheet;
        // Cleared for each sheet, so a reason left by an earlier sheet cannot hide a silent
        // refusal.
        error.clear();
        if (!workbook->readSheet(name, sheet, &error)) {
            if (error.isEmpty())
                return u"sheet refused without a reason"_s;
            continue;
        }
        ++read;
        // A sheet that was read must give one source row number per row and no row wider than its
        // titles.
        if (sheet.rows.size() != sheet.sourceRows.size())
            return u"rows and their numbers differ"_s;
        for (const QList<WorkbookCell>& row : sheet.rows) {
            if (row.size() > sheet.titles.size())
                return u"a row wider than its titles"_s;
        }
    }
    return {};
}

} // namespace

// Exits with 0 when there are no faults, 1 with faults, 2 when a case file cannot be written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 600;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : 1;
    QTemporaryDir dir;
    const QList<Fixture> sources = fixtures(dir);
    // A fixed seed fixes the order of fixture and mutation choices, so the same ROUNDS and SEED
    // repeat the run.
    QRandomGenerator random(seed);
    int opened = 0;
    int read = 0;
    int faults = 0;
    for (int round = 0; round < rounds; ++round) {
        const Fixture& fixture = sources.at(static_cast<qsizetype>(random.bounded(quint32(sources.size()))));
        QString how;
        const QByteArray bytes = mutate(fixture.bytes, random, how);
        // Each round overwrites the same case file for its suffix; only faulty cases are copied to
        // fault-ROUND.SUFFIX.
        const QString path = dir.filePath(u"case.%1"_s.arg(fixture.suffix));
        if (!writeFile(path, bytes))
            return 2;
        const QString fault = check(path, opened, read);
        if (!fault.isEmpty()) {
            ++faults;
            const QString kept = dir.filePath(u"fault-%1.%2"_s.arg(round).arg(fixture.suffix));
            QFile::copy(path, kept);
            std::printf("round %d (%s, %s): %s\n", round, qPrintable(fixture.suffix), qPrintable(how),
                qPrintable(fault));
        }
    }
    std::printf(
        "%d mutated files (seed %u): %d refused when opened, %d opened; %d sheets read whole, the others "
        "refused; every refusal with a reason; %d faults\n",
        rounds, seed, rounds - opened, opened, read, faults);
    // When there are faults, the temporary folder is kept so the copied fault files survive the
    // exit.
    if (faults > 0)
        dir.setAutoRemove(false);
    return faults == 0 ? 0 : 1;
}
