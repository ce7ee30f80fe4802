/*
 * Reads FILE and optional customer and record counts, writes the archive and prints its time and
 * row throughput.
 */
#include "archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

// quimbrel-archive FILE [CUSTOMERS [RECORDS-PER-CUSTOMER]]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quimbrel-archive FILE [CUSTOMERS [RECORDS-PER-CUSTOMER]]\n");
        return 2;
    }
    ArchiveSpec spec;
    spec.file = args[1];
    // Text that is not a number gives 0.
    if (args.size() > 2)
        spec.customers = args[2].toInt();
    if (args.size() > 3)
        spec.recordsPerCustomer = args[3].toInt();
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!writeArchive(spec, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double seconds = timer.elapsed() / 1000.0;
    // One customer row plus three record rows per record count: 100000 customers at 1 record make
    // 400000 rows.
    const double rows = double(spec.customers) * (1 + 3 * spec.recordsPerCustomer);
    std::printf("%s: %d customers, %d records per table and customer, %.1f s (%.0f rows/s)\n",
        qPrintable(spec.file), spec.customers, spec.recordsPerCustomer, seconds, rows / seconds);
    return 0;
}
