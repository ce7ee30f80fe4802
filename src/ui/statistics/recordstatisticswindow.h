#pragma once

#include "ui/statistics/statisticswindow.h"

#include <QMap>

class QueryDateEdit;

// 工程售后回访统计 and 工程售后投诉统计: the follow-up visits or the complaints with their customer's
// name, addresses and phones, in a ticked date range and matching the "contains" conditions. A record
// whose customer is gone is listed with those empty. One print format.
class RecordStatisticsWindow : public StatisticsWindow
{
    Q_OBJECT
public:
    RecordStatisticsWindow(Database& database, RecordStatKind kind, QWidget* parent = nullptr);

    RecordStatFilter filter() const;
    // The condition box of the name ("edtName", "cbbEmpName", ...), null when the kind lacks it.
    QWidget* conditionBox(const QString& name) const { return m_boxes.value(name); }

    QueryDateEdit* dtpFromDate;
    QueryDateEdit* dtpToDate;

protected:
    bool buildStatement(StatStatement& statement) override;
    QString memoDate() const override;
    QString printHeader() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Names namesOf(RecordStatKind kind);
    void buildDateRange();
    void buildConditions();
    void fillList(QComboBox* box);

    RecordStatKind m_kind;
    QMap<QString, QWidget*> m_boxes;
    QMap<QComboBox*, QString> m_listTypes; // drop-down list → its t_code type
};

// Creates the kind's window, places it over the main window, runs it and destroys it.
void openRecordStatistics(Database& database, RecordStatKind kind);
