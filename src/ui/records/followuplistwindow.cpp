/*
 * Extends the follow-up record list with a second search box. When the search type is visit staff,
 * an editable drop-down of salesman names replaces the text box, and searchText reads whichever
 * box is showing.
 */
#include "ui/records/followuplistwindow.h"

#include "ui/shared/forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace
{

constexpr int staffSearch = 1; // "回访人员"

} // namespace

FollowUpListWindow::FollowUpListWindow(Database& database, QWidget* parent)
    : RecordListWindow(database, RecordKind::FollowUp, parent)
    , ComboBox2(new QComboBox(filterBar()))
{
    setObjectName(u"FollowUpListWindow"_s);
    ComboBox2->setObjectName(u"ComboBox2"_s);
    ComboBox2->setEditable(true);
    ComboBox2->hide();
    auto* bar = static_cast<QHBoxLayout*>(filterBar()->layout());
    // The drop-down sits right after Edit1 in the filter bar with the same stretch, so swapping
    // the two keeps the bar's layout.
    bar->insertWidget(bar->indexOf(Edit1) + 1, ComboBox2, 1);
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &FollowUpListWindow::runQuery);
}

QString FollowUpListWindow::deleteQuestion(int row) const
{
    return u"真的要删除客户名称为 "_s + rowText(row, u"F_cltName"_s) + u" 回访记录吗？"_s;
}

QString FollowUpListWindow::searchText() const
{
    return ComboBox1->currentIndex() == staffSearch ? ComboBox2->currentText() : Edit1->text();
}

void FollowUpListWindow::searchTypeChanged(int type)
{
    const bool staff = type == staffSearch;
    {
        // Blocked so that clearing and refilling the list does not run the query once per change;
        // index -1 with an empty edit text leaves no name chosen.
        const QSignalBlocker block(ComboBox2);
        ComboBox2->clear();
        if (staff) {
            fillPickList(m_database,
                u"select distinct F_name from t_code where (F_name <> '') and F_type = 'maker' "_s, {},
                ComboBox2);
            ComboBox2->setCurrentIndex(-1);
            ComboBox2->setEditText(QString());
        }
    }
    ComboBox2->setVisible(staff);
    Edit1->setVisible(!staff);
    {
        const QSignalBlocker block(Edit1);
        Edit1->clear();
    }
    // Both boxes were emptied quietly: the list runs once, without the old search text.
    runQuery();
}
