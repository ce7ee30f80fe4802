/*
 * Implements a complaint list window whose one addition is the delete question, built from the
 * row's customer name.
 */
#include "ui/records/complaintlist.h"

using namespace Qt::StringLiterals;

TfrmTSrecMan::TfrmTSrecMan(TdmData& dm, QWidget* parent)
    : RecordListWindow(dm, RecordKind::Complaint, parent)
{
    setObjectName(u"TfrmTSrecMan"_s);
}

QString TfrmTSrecMan::deleteQuestion(int row) const
{
    return u"真的要删除客户名称为 "_s + rowText(row, u"F_CLTname"_s) + u" 的投诉记录吗？"_s;
}
