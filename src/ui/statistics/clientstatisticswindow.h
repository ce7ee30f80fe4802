#pragma once

#include "ui/statistics/statisticswindow.h"

#include <QMap>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QueryDateEdit;

// A statistic over the customer archive: the purchase-date period ("本年" or "历史" with two ticked
// pickers), the use-state and payment choices where the kind has them, and the "contains" condition
// boxes the kind offers. The detail kinds (工程客服明细统计, 工程安装查询统计, 工程赠品查询统计) list the
// customers with every column of t_client: paid ones in red, those no longer in use blue on aqua, and
// dates before 1901-08-14 blank.
class ClientStatisticsWindow : public StatisticsWindow
{
    Q_OBJECT
public:
    ClientStatisticsWindow(Database& database, ClientStatKind kind, QWidget* parent = nullptr);

    // The period, choices and conditions as the controls show them.
    ClientStatFilter filter() const;
    ClientStatKind kind() const { return m_kind; }
    // The condition box of the name ("edtName", "cbbType", ...), null when the kind lacks it.
    QWidget* conditionBox(const QString& name) const { return m_boxes.value(name); }

    QButtonGroup* RadioGroup1; // period: 0 "本年", 1 "历史"
    QWidget* pCSdate; // the 历史 pickers, shown for 历史 only
    QueryDateEdit* dtpFromdate;
    QueryDateEdit* dtpTodate;
    QButtonGroup* RadioGroup2; // use state; null where the kind has no choices
    QButtonGroup* RadioGroup3; // payment; null where the kind has no choices

protected:
    bool buildStatement(StatStatement& statement) override;
    QString memoDate() const override;
    QString printHeader() const override;
    void adjustColumns(GridColumns& columns) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The row holding the period and choices, for kinds that add to it.
    QHBoxLayout* choicesRow() const { return m_choicesRow; }

private:
    static Names namesOf(ClientStatKind kind);
    void buildPeriod();
    QButtonGroup* addChoice(const QString& name, const QString& title, const QStringList& items, int chosen);
    void buildConditions();
    void refillPickList(QComboBox* box);

    ClientStatKind m_kind;
    QHBoxLayout* m_choicesRow;
    QMap<QString, QWidget*> m_boxes;
    QMap<QComboBox*, QString> m_pickTypes; // pick-list box → its t_code type
};

// Creates the window of the kind (工程客服汇总统计 for Totals), places it over the main window, runs it
// and destroys it.
void openClientStatistics(Database& database, ClientStatKind kind);
