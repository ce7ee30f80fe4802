#pragma once

#include "core/statistics.h"

#include <QList>
#include <QString>

class QChart;

// Fills a chart with one series over the counts, in their order: a pie whose slices are labelled with
// the value and its share ("(空)" for an empty value), or bars with the values along the bottom axis
// and the counts up the side. Whatever the chart held before goes; the title is left as it is.
void fillPieChart(QChart& chart, const QList<DistributionRow>& rows);
void fillBarChart(QChart& chart, const QList<DistributionRow>& rows);

// The share of a count in the total as the slices show it: "12.5%".
QString shareText(qint64 count, qint64 total);
