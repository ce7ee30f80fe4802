#pragma once

#include "core/clientlist.h"
#include "core/statistics.h"

#include <QString>
#include <QStringList>

// Which customers stand behind one group of the distribution counts: a single value of the
// dimension's column, or the "其他" group that gathers every value but the ones shown on their own.
// An empty value stands for NULL and '' alike, as the counts take them.
struct DistributionGroup {
    bool others = false;
    QString value; // the group's value (ignored for "其他")
    QStringList shownValues; // "其他": the values that have groups of their own
};

// Every column of t_client for the customers of the group within the filter's purchase-date range
// (whole days) and use state, every value bound; no ORDER BY (the list orders by F_code).
SqlStatement distributionCustomersStatement(
    int dimension, const DistributionFilter& filter, const DistributionGroup& group);
