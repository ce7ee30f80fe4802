#include "ui/statistics/chartseries.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QStringBuilder>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace
{

void clearChart(QChart& chart)
{
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
}

qint64 totalOf(const QList<DistributionRow>& rows)
{
    qint64 total = 0;
    for (const DistributionRow& row : rows)
        total += row.count;
    return total;
}

} // namespace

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
    for (const DistributionRow& row : rows) {
        QPieSlice* slice = series->append(distributionLabel(row.value), static_cast<qreal>(row.count));
        slice->setLabel(distributionLabel(row.value) % u" "_s % shareText(row.count, total));
        slice->setLabelVisible(true);
    }
    series->setPieSize(0.62);
    chart.addSeries(series);
    chart.legend()->setVisible(true);
    chart.legend()->setAlignment(Qt::AlignRight);
    // The legend names the values without their shares.
    const QList<QLegendMarker*> markers = chart.legend()->markers(series);
    for (int i = 0; i < markers.size() && i < rows.size(); ++i)
        markers[i]->setLabel(distributionLabel(rows.at(i).value));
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
    values->setLabelsAngle(categories.size() > 6 ? -45 : 0);
    chart.addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    auto* counts = new QValueAxis;
    counts->setLabelFormat(u"%d"_s);
    // Room above the highest bar for its number; whole numbers on the ticks.
    counts->setRange(0, static_cast<qreal>(highest + qMax<qint64>(1, highest / 8)));
    counts->applyNiceNumbers();
    chart.addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    chart.legend()->setVisible(false);
}
