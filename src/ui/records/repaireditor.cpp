#include "ui/records/repaireditor.h"

#include "core/clientsave.h"
#include "core/clock.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

RecordEditorTraits repairTraits()
{
    RecordEditorTraits t;
    t.title = u"维修记录"_s;
    t.codeLabel = u"合同编号："_s;
    t.nameLabel = u"工程项目："_s;
    t.table = u"T_WXrec"_s;
    t.pickerKind = 1;
    t.noCustomer = u"当前车牌不能为空！"_s;
    t.logChanged = u"修改维修记录！"_s;
    t.logAdded = u"增加维修记录！"_s;
    return t;
}

NumberEdit* currencyEdit(const QString& name)
{
    auto* edit = new NumberEdit;
    edit->setObjectName(name);
    edit->setDecimals(4);
    return edit;
}

// The first date on or after today that lies a whole number of cycles after the first date; invalid
// when the cycle is not positive.
QDate nextMaintenance(const QDate& first, int cycleDays, const QDate& today)
{
    if (cycleDays <= 0 || !first.isValid())
        return {};
    if (first >= today)
        return first;
    const qint64 cycles = (first.daysTo(today) + cycleDays - 1) / cycleDays;
    return first.addDays(cycles * cycleDays);
}

DatePicker* datePicker(const QString& name, bool withCheckBox)
{
    auto* picker = new DatePicker(withCheckBox);
    picker->setObjectName(name);
    return picker;
}

QLineEdit* lineEdit(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

} // namespace

TfrmWXrecEdit::TfrmWXrecEdit(TdmData& dm, DBGridEh& source, QWidget* parent)
    : RecordEditor(dm, source, repairTraits(), parent)
{
    setObjectName(u"TfrmWXrecEdit"_s);
    dtpBxDate = datePicker(u"dtpBxDate"_s, false);
    dtpXFdate = datePicker(u"dtpXFdate"_s, true);
    cbbXinghao = pickBox(u"cbbXinghao"_s, false);
    sbXingHao = pickButton(u"sbXingHao"_s, u"增加型号资料"_s);
    edtJScode = lineEdit(u"edtJScode"_s);
    cbbReason = pickBox(u"cbbReason"_s, true);
    sbReason = pickButton(u"sbReason"_s, u"增加故障原因"_s);
    edtGHPJname = lineEdit(u"edtGHPJname"_s);
    cePrice = currencyEdit(u"cePrice"_s);
    ceShoukuan = currencyEdit(u"ceShoukuan"_s);
    ceTotalPrice = currencyEdit(u"ceTotalPrice"_s);
    cbbFWname = pickBox(u"cbbFWname"_s, false);
    sbFWname = pickButton(u"sbFWname"_s, u"增加维修人员资料"_s);
    cbbSetupDept = pickBox(u"cbbSetupDept"_s, false);
    sbSetupDept = pickButton(u"sbSetupDept"_s, u"增加安装部信息"_s);
    edtbillcode = lineEdit(u"edtbillcode"_s);

    auto* grid = new QGridLayout;
    addCell(grid, 0, 0, u"报修日期："_s, dtpBxDate);
    addCell(grid, 0, 1, u"修复日期："_s, dtpXFdate);
    addCell(grid, 1, 0, u"主机机型："_s, cbbXinghao, sbXingHao);
    addCell(grid, 1, 1, u"机身编码："_s, edtJScode);
    addCell(grid, 2, 0, u"故障原因："_s, cbbReason, sbReason);
    addCell(grid, 2, 1, u"更换配件名称："_s, edtGHPJname);
    addCell(grid, 3, 0, u"配件费用："_s, cePrice);
    addCell(grid, 3, 1, u"维修费用："_s, ceShoukuan);
    addCell(grid, 4, 0, u"总 金 额："_s, ceTotalPrice);
    addCell(grid, 4, 1, u"维修人员："_s, cbbFWname, sbFWname);
    addCell(grid, 5, 0, u"记 录 员："_s, cbbSetupDept, sbSetupDept);
    addCell(grid, 5, 1, u"维修单号："_s, edtbillcode);

    pcPages = new QTabWidget;
    pcPages->setObjectName(u"pcPages"_s);
    mem1 = new QPlainTextEdit;
    mem1->setObjectName(u"mem1"_s);
    mem1->setProperty("imeChinese", true);
    mem1->setTabChangesFocus(true);
    pcPages->addTab(mem1, u" 备    注 "_s);

    auto* remindPage = new QWidget;
    auto* remindRow = new QHBoxLayout(remindPage);
    cbWH = new QCheckBox(u"周期维护否"_s);
    cbWH->setObjectName(u"cbWH"_s);
    pWH = new QWidget;
    pWH->setObjectName(u"pWH"_s);
    rceWHdate = currencyEdit(u"rceWHdate"_s);
    rceWHdate->setDecimals(-1);
    rceWHdate->setMaximumWidth(80);
    dtpWHbeginDate = datePicker(u"dtpWHbeginDate"_s, false);
    dtpWHendDate = datePicker(u"dtpWHendDate"_s, false);
    auto* panelRow = new QHBoxLayout(pWH);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->addWidget(new QLabel(u"维护周期"_s));
    panelRow->addWidget(rceWHdate);
    panelRow->addWidget(new QLabel(u"天"_s));
    panelRow->addSpacing(12);
    panelRow->addWidget(new QLabel(u"首次维护日期"_s));
    panelRow->addWidget(dtpWHbeginDate);
    panelRow->addSpacing(12);
    panelRow->addWidget(new QLabel(u"下次维护日期"_s));
    panelRow->addWidget(dtpWHendDate);
    panelRow->addStretch();
    remindRow->addWidget(cbWH, 0, Qt::AlignTop);
    remindRow->addWidget(pWH, 1, Qt::AlignTop);
    pcPages->addTab(remindPage, u" 定时提醒 "_s);
    pcPages->setFixedHeight(130);

    bPrint = new QPushButton(u"单据打印"_s);
    bPrint->setObjectName(u"bPrint"_s);
    extraButtons->layout()->addWidget(bPrint);

    bindDictionary(sbXingHao, cbbXinghao, u"xinghao"_s, u"型号资料"_s);
    bindDictionary(sbReason, cbbReason, u"reason"_s, u"故障原因资料"_s);
    bindDictionary(sbSetupDept, cbbSetupDept, u"setupdept"_s, u"维修部门资料"_s);
    bindDictionary(sbFWname, cbbFWname, u"fwname"_s, u"维修人员资料"_s);
    connect(cePrice, &NumberEdit::valueChanged, this, &TfrmWXrecEdit::recomputeTotal);
    connect(ceShoukuan, &NumberEdit::valueChanged, this, &TfrmWXrecEdit::recomputeTotal);
    connect(rceWHdate, &NumberEdit::valueChanged, this, &TfrmWXrecEdit::recomputeNextMaintenance);
    connect(dtpWHbeginDate, &QDateEdit::dateChanged, this, &TfrmWXrecEdit::recomputeNextMaintenance);
    connect(cbWH, &QCheckBox::toggled, pWH, &QWidget::setVisible);
    connect(bPrint, &QPushButton::clicked, this, &TfrmWXrecEdit::print);

    finishForm(grid, pcPages);
    clearRecord();
}

void TfrmWXrecEdit::fillPickLists()
{
    fillPickList(cbbXinghao, u"xinghao"_s);
    fillPickList(cbbReason, u"reason"_s);
    fillPickList(cbbSetupDept, u"setupdept"_s);
    fillPickList(cbbFWname, u"fwname"_s);
}

void TfrmWXrecEdit::applyDisplay()
{
    cePrice->setDisplayFormat(dm().display().PriceFormat);
    ceTotalPrice->setDisplayFormat(dm().display().MoneyFormat);
    ceShoukuan->setDisplayFormat(dm().display().MoneyFormat);
}

void TfrmWXrecEdit::modeChanged()
{
    // The dispatch sheet prints the main window's current repair record.
    bPrint->setVisible(EditMode() && FromMain());
}

void TfrmWXrecEdit::resetMaintenance()
{
    const QDate today = dm().clock().today();
    cbWH->setChecked(false);
    rceWHdate->setValue(0);
    dtpWHbeginDate->setDate(today);
    dtpWHendDate->setDate(today);
    pWH->setVisible(false);
}

void TfrmWXrecEdit::clearRecord()
{
    const QDate today = dm().clock().today();
    dtpBxDate->setDate(today);
    dtpXFdate->setStoredDate(QDate(), today);
    for (QComboBox* box : {cbbXinghao, cbbReason, cbbSetupDept, cbbFWname})
        SelectPickItem(QString(), box);
    for (QLineEdit* edit : {edtbillcode, edtJScode, edtGHPJname})
        edit->clear();
    mem1->clear();
    cePrice->setValue(0);
    ceShoukuan->setValue(0);
    ceTotalPrice->setValue(0);
    resetMaintenance();
}

void TfrmWXrecEdit::loadRecord()
{
    const QDate today = dm().clock().today();
    const QDate reported = dateField(u"F_BXdate"_s);
    dtpBxDate->setDate(reported.isValid() ? reported : today);
    dtpXFdate->setStoredDate(dateField(u"F_XFdate"_s), today);
    SelectPickItem(field(u"F_xingHao"_s).toString(), cbbXinghao);
    SelectPickItem(field(u"F_reason"_s).toString(), cbbReason);
    SelectPickItem(field(u"F_setupDept"_s).toString(), cbbSetupDept);
    SelectPickItem(field(u"F_FWname"_s).toString(), cbbFWname);
    cePrice->setValue(field(u"F_price"_s).toDouble());
    ceShoukuan->setValue(field(u"F_shoukuan"_s).toDouble());
    ceTotalPrice->setValue(field(u"F_totalPrice"_s).toDouble());
    edtbillcode->setText(field(u"F_billcode"_s).toString());
    mem1->setPlainText(field(u"F_mem1"_s).toString());
    edtJScode->setText(field(u"F_JScode"_s).toString());
    edtGHPJname->setText(field(u"F_GHPJname"_s).toString());
    if (field(u"F_WH"_s).toBool()) {
        cbWH->setChecked(true);
        rceWHdate->setValue(field(u"F_WHdate"_s).toDouble());
        const QDate first = dateField(u"F_WHbeginDate"_s);
        dtpWHbeginDate->setDate(IsNoDate(first) ? today : first);
        // The stored next date stands: a load never shows a recomputed one.
        const QDate next = dateField(u"F_WHendDate"_s);
        dtpWHendDate->setDate(next.isValid() ? next : today);
        pWH->setVisible(true);
    } else {
        resetMaintenance();
    }
}

QString TfrmWXrecEdit::updateStatement() const
{
    return u"Update T_WXrec Set F_mainID = :mainID,F_CLTcode = :CLTcode, F_CLTname = :CLTname,F_BXdate = "
           ":BXdate,F_XFdate = :XFdate, F_xinghao = :xinghao,F_reason = :reason,F_amount = "
           ":amount,F_shoukuan "
           "= :shoukuan, F_setupDept = :setupDept,F_billcode = :billcode,F_mem1 = :mem1, F_price = "
           ":price,F_totalPrice = :totalPrice,F_FWname = :FWname, F_JScode = :JScode,F_GHPJname = "
           ":GHPJname,F_WH = :WH,F_WHdate = :WHdate, F_WHbeginDate = :WHbeginDate,F_WHendDate = :WHendDate "
           "Where F_ID = :ID"_s;
}

QString TfrmWXrecEdit::insertStatement() const
{
    return u"Insert into T_WXrec(F_mainID,F_CLTcode,F_CLTname,F_BXdate, "
           "F_XFdate,F_xinghao,F_reason,F_amount,F_shoukuan,F_setupDept,F_billcode, "
           "F_mem1,F_price,F_totalPrice,F_FWname,F_JScode, "
           "F_GHPJname,F_WH,F_WHdate,F_WHbeginDate,F_WHendDate) "
           "Values(:mainID,:CLTcode,:CLTname,:BXdate,:XFdate,:xinghao,:reason, "
           ":amount,:shoukuan,:setupDept,:billcode,:mem1,:price,:totalPrice, "
           ":FWname,:JScode,:GHPJname,:WH,:WHdate,:WHbeginDate,:WHendDate) "_s;
}

SqlParams TfrmWXrecEdit::recordParams() const
{
    const bool wh = cbWH->isChecked();
    const QDate repaired = dtpXFdate->storedDate();
    return {
        {u"CLTcode"_s, edtCLTcode->text().trimmed()},
        {u"CLTname"_s, edtCLTname->text().trimmed()},
        {u"BXdate"_s, dtpBxDate->date()},
        {u"XFdate"_s, repaired.isValid() ? repaired : NoDate()},
        {u"xinghao"_s, cbbXinghao->currentText().trimmed()},
        {u"reason"_s, cbbReason->currentText().trimmed()},
        {u"amount"_s, 0},
        {u"shoukuan"_s, ceShoukuan->value()},
        {u"setupDept"_s, cbbSetupDept->currentText().trimmed()},
        {u"billcode"_s, edtbillcode->text().trimmed()},
        {u"mem1"_s, mem1->toPlainText()},
        {u"price"_s, cePrice->value()},
        {u"totalPrice"_s, ceTotalPrice->value()},
        {u"FWname"_s, cbbFWname->currentText().trimmed()},
        {u"JScode"_s, edtJScode->text().trimmed()},
        {u"GHPJname"_s, edtGHPJname->text().trimmed()},
        {u"WH"_s, wh},
        {u"WHdate"_s, wh ? WholeDays(rceWHdate->value()) : 0},
        {u"WHbeginDate"_s, wh ? dtpWHbeginDate->date() : NoDate()},
        {u"WHendDate"_s, wh ? dtpWHendDate->date() : NoDate()},
    };
}

void TfrmWXrecEdit::recomputeTotal()
{
    if (!loading())
        ceTotalPrice->setValue(cePrice->value() + ceShoukuan->value());
}

void TfrmWXrecEdit::recomputeNextMaintenance()
{
    if (loading())
        return;
    const QDate next
        = nextMaintenance(dtpWHbeginDate->date(), WholeDays(rceWHdate->value()), dm().clock().today());
    if (next.isValid())
        dtpWHendDate->setDate(next);
}

void TfrmWXrecEdit::print()
{
    // The dispatch sheet comes with the reports.
    dm().prompter().ShowMess(u"该功能尚未完成"_s, MessKind::Information);
}
