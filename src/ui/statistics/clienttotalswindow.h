#pragma once

#include "ui/statistics/clientstatisticswindow.h"

class QCheckBox;

// 工程客服汇总统计: the sums of the amounts per value of one of nine dimensions, over the period and
// conditions of the detail statistics. A change of dimension closes the result; "与上年同期比较" puts the
// same period a year earlier and the change in percent beside the sums.
class ClientTotalsWindow : public ClientStatisticsWindow
{
    Q_OBJECT
public:
    explicit ClientTotalsWindow(Database& database, QWidget* parent = nullptr);

    QButtonGroup* RadioGroup4; // the nine dimensions, "类    型" first
    QCheckBox* chkCompare; // "与上年同期比较"

protected:
    bool buildStatement(StatStatement& statement) override;
    void adjustColumns(GridColumns& columns) const override;
    void resultShown() override;

private:
    // A new dimension or comparison: the result closes and the columns follow.
    void dimensionChanged();
};
