/*
 * Implements the complaint list window on RecordListWindow's complaint kind; its one addition is
 * the delete question, built from the current row's customer name.
 */
#include "ui/records/complaintlistwindow.h"

using namespace Qt::StringLiterals;

ComplaintListWindow::ComplaintListWindow(Database& database, QWidget* parent)
    : RecordListWindow(database, RecordKind::Complaint, parent)
{
    setObjectName(u"ComplaintListWindow"_s);
}

QString ComplaintListWindow::deleteQuestion(int row) const
{
    return u"真的要删除客户名称为 "_s + rowText(row, u"F_CLTname"_s) + u" 的投诉记录吗？"_s;
}
