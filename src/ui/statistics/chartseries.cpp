/*
 * Turns a list of value counts into one series on a given chart. Both fill functions first strip
 * the chart of its series and axes. Each then builds a single series named "Series1" in the rows'
 * order and hides the legend. The pie labels each slice with its value and its share from
 * shareText. The bars get a category axis of values and a count axis that reaches above the
 * highest count.
 */
#include "ui/statistics/chartseries.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QStringBuilder>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace
{

// Removes all series, then each axis. The axes are deleted because removeAxis only hands their
// ownership back to the caller.
void clearChart(QChart& chart)
{
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

// Zero for an empty list, which shareText turns into "0%".
qint64 totalOf(const QList<DistributionRow>& rows)
{
    qint64 total = 0;
    for (const DistributionRow& row : rows)
        total += row.count;
    return total;
}

} // namespace

// One decimal place: 1 of 8 gives 100.0 × 1 / 8 = 12.5, shown as "12.5%"; 2 of 3 gives 66.666…,
// shown as "66.7%".
QString shareText(qint64 count, qint64 total)
{
    if (total <= 0)
        return u"0%"_s;
    return QString::number(100.0 * static_cast<double>(count) / static_cast<double>(total), 'f', 1) + u"%"_s;
}

void fillPieChart(QChart& chart, const QList<DistributionRow>& rows)
{
    clearChart(chart);
    auto* series = new QPieSeries;
    series->setObjectName(u"Series1"_s);
    const qint64 total = totalOf(rows);
    // Neighbouring slices in clearly different colours, red first.
    static const QColor colours[] = {QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4),
        QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd),
        QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
        QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf), QColor(0xff, 0xbb, 0x78),
        QColor(0x98, 0xdf, 0x8a), QColor(0xae, 0xc7, 0xe8)};
    int next = 0;
    for (const DistributionRow& row : rows) {
        QPieSlice* slice = series->append(distributionLabel(row.value), static_cast<qreal>(row.count));
        // The slice is appended under the bare label, then relabelled with the share, so 3 of 12
        // reads "<label> 25.0%".
        slice->setLabel(distributionLabel(row.value) % u" "_s % shareText(row.count, total));
        slice->setLabelVisible(true);
        // The thirteen colours repeat by index modulo the table size, so the fourteenth slice
        // takes the first colour again.
        slice->setColor(colours[next++ % std::size(colours)]);
        slice->setBorderColor(Qt::white);
    }
    series->setPieSize(0.62);
    chart.addSeries(series);
    // The slices carry their names; a legend would only repeat them, and runs out of room first.
    chart.legend()->setVisible(false);
}

void fillBarChart(QChart& chart, const QList<DistributionRow>& rows)
{
    clearChart(chart);
    auto* set = new QBarSet(u"数量"_s);
    QStringList categories;
    qint64 highest = 0;
    for (const DistributionRow& row : rows) {
        *set << static_cast<qreal>(row.count);
        categories << distributionLabel(row.value);
        highest = qMax(highest, row.count);
    }
    set->setLabelColor(Qt::black);
    auto* series = new QBarSeries;
    series->setObjectName(u"Series1"_s);
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart.addSeries(series);

    auto* values = new QBarCategoryAxis;
    values->append(categories);
    // More than six categories tilt the bottom labels by 45 degrees, and labels are never
    // shortened.
    values->setLabelsAngle(categories.size() > 6 ? -45 : 0);
    values->setTruncateLabels(false);
    chart.addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    // Range example: a highest count of 40 gives 0 to 40 + 40/8 = 45 before applyNiceNumbers
    // rounds it. A highest of 3 gives 0 to 4, because the 3/8 step rounds down to 0 and is raised
    // to 1. An empty or all-zero list gives 0 to 1, so the axis never spans zero.
    auto* counts = new QValueAxis;
    counts->setLabelFormat(u"%d"_s);
    // Room above the highest bar for its number; whole numbers on the ticks.
    counts->setRange(0, static_cast<qreal>(highest + qMax<qint64>(1, highest / 8)));
    counts->applyNiceNumbers();
    chart.addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart.legend()->setVisible(false);
}
