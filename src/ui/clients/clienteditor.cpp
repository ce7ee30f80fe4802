#include "ui/clients/clienteditor.h"

#include "core/clock.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/tdmdata.h"
#include "grids/dbgrideh.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/codepick.h"
#include "ui/main/clientlistview.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStringBuilder>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------------
// TfrmCltEdit

namespace
{

// The code box's colour while automatic numbering fills it: the colour value 15898019.
const QColor autoNumberColour(163, 149, 242);
// The operator box's colour (aqua).
const QColor operatorBoxColour(0, 255, 255);

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// A text box meant for Chinese text.
QLineEdit* chineseEdit(const QString& name)
{
    auto* edit = named(new QLineEdit, name);
    edit->setProperty("imeChinese", true);
    return edit;
}

QComboBox* pickBox(const QString& name)
{
    auto* box = named(new QComboBox, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setProperty("imeChinese", true);
    box->setMinimumContentsLength(8);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QToolButton* pickButton(const QString& name, const QString& hint)
{
    auto* button = named(new QToolButton, name);
    button->setText(u"..."_s);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

NumberEdit* numberEdit(const QString& name, int decimals)
{
    auto* edit = named(new NumberEdit, name);
    edit->setDecimals(decimals);
    return edit;
}

struct Cell {
    QString label;
    QWidget* field;
    QToolButton* button = nullptr;
};

// Label, box and dictionary button, row by row over `columns` groups of three grid columns. The labels
// share one width so that the blocks line up.
QGridLayout* cellGrid(const QList<Cell>& cells, int columns, int labelWidth)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        const int row = i / columns;
        const int col = (i % columns) * 3;
        auto* label = new QLabel(c.label);
        label->setBuddy(c.field);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(labelWidth);
        c.field->setMinimumWidth(qMax(c.field->minimumWidth(), 170));
        grid->addWidget(label, row, col);
        grid->addWidget(c.field, row, col + 1);
        if (c.button)
            grid->addWidget(c.button, row, col + 2);
    }
    for (int g = 0; g < columns; ++g) {
        grid->setColumnStretch(g * 3 + 1, 1);
        grid->setColumnMinimumWidth(g * 3 + 2, 22);
    }
    return grid;
}

} // namespace

TfrmCltEdit::TfrmCltEdit(TdmData& dm, ClientListView& list, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_list(list)
{
    setObjectName(u"TfrmCltEdit"_s);
    setWindowTitle(u"用户资料编辑"_s);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildForm();

    connect(rceAmount, &NumberEdit::valueChanged, this, &TfrmCltEdit::recomputeTotal);
    connect(cePrice, &NumberEdit::valueChanged, this, &TfrmCltEdit::recomputeTotal);
    connect(rceWHdate, &NumberEdit::valueChanged, this, &TfrmCltEdit::recomputeNextMaintenance);
    connect(dtpWHbeginDate, &QDateEdit::dateChanged, this, &TfrmCltEdit::recomputeNextMaintenance);
    connect(dtpWHendDate, &QDateEdit::dateChanged, this, &TfrmCltEdit::recomputeNextMaintenance);
    connect(cbWH, &QCheckBox::toggled, pnlWH, &QWidget::setVisible);
    connect(Button1, &QPushButton::clicked, this, &TfrmCltEdit::save);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    const struct {
        QToolButton* button;
        QComboBox* box;
        const char16_t* key;
        const char16_t* caption;
    } dictionary[] = {
        {sbType, cbbType, u"type", u"类别资料"},
        {sbXingHao, cbbXingHao, u"xinghao", u"型号资料"},
        {sbAddGoodA, cbbAddgoodA, u"addgood", u"赠品资料"},
        {sbAddGoodB, cbbAddgoodB, u"addgood", u"赠品资料"},
        {sbSetupDept, cbbSetupDept, u"setupdept", u"安装部资料"},
        {sbMaker, cbbMaker, u"maker", u"业务员资料"},
        {sbYQSGemp, cbbYQSGemp, u"YQSGemp", u"一期施工人员资料"},
        {sbERSGemp, cbbERSGemp, u"ERSGemp", u"二期施工人员资料"},
        {sbSQTSemp, cbbSQTSemp, u"SQTSemp", u"三期调试人员资料"},
        {sbZJemp, cbbZJemp, u"ZJemp", u"质检人员资料"},
        {sbXMjingLi, cbbXMjingLi, u"XMjingLi", u"项目经理资料"},
    };
    for (const auto& d : dictionary) {
        const QString key = QString::fromUtf16(d.key);
        const QString caption = QString::fromUtf16(d.caption);
        QComboBox* box = d.box;
        connect(d.button, &QToolButton::clicked, this,
            [this, box, key, caption] { pickCode(box, key, caption); });
    }

    // 打印当前销售单据 is the main window's command: the button shows while the command does.
    QAction* print = list.window() ? list.window()->findChild<QAction*>(u"Action308"_s) : nullptr;
    if (print) {
        btnPrint->setText(print->text());
        auto follow = [this, print] { btnPrint->setVisible(print->isVisible()); };
        follow();
        connect(print, &QAction::changed, btnPrint, follow);
        connect(btnPrint, &QPushButton::clicked, print, &QAction::trigger);
    } else {
        btnPrint->setVisible(false);
    }

    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    SetEditMode(false);
    adjustSize();
    setFixedSize(sizeHint());
}

TfrmCltEdit::~TfrmCltEdit() = default;

void TfrmCltEdit::buildForm()
{
    edtName = chineseEdit(u"edtName"_s);
    edtcode = chineseEdit(u"edtcode"_s);
    edtBuyAddress = chineseEdit(u"edtBuyAddress"_s);
    edtphone = chineseEdit(u"edtphone"_s);
    edthandphone = chineseEdit(u"edthandphone"_s);
    cbbType = pickBox(u"cbbType"_s);
    sbType = pickButton(u"sbType"_s, u"增加类别"_s);
    edtJScode = chineseEdit(u"edtJScode"_s);
    cbbXingHao = pickBox(u"cbbXingHao"_s);
    sbXingHao = pickButton(u"sbXingHao"_s, u"增加型号"_s);
    rceAmount = numberEdit(u"rceAmount"_s, -1);
    cePrice = numberEdit(u"cePrice"_s, 4);
    ceTotalPrice = numberEdit(u"ceTotalPrice"_s, 4);
    cbbAddgoodA = pickBox(u"cbbAddgoodA"_s);
    sbAddGoodA = pickButton(u"sbAddGoodA"_s, QString());
    rceAddAmountA = numberEdit(u"rceAddAmountA"_s, -1);
    cbbAddgoodB = pickBox(u"cbbAddgoodB"_s);
    sbAddGoodB = pickButton(u"sbAddGoodB"_s, QString());
    rceAddAmountB = numberEdit(u"rceAddAmountB"_s, -1);
    edtPostcode = chineseEdit(u"edtPostcode"_s);
    edtXSshang = chineseEdit(u"edtXSshang"_s);
    ceShoukuan = numberEdit(u"ceShoukuan"_s, 4);
    ceERfukuan = numberEdit(u"ceERfukuan"_s, 4);
    ceERfukuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    ceHTweikuan = numberEdit(u"ceHTweikuan"_s, 4);
    ceHTweikuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    dtpBuyDate = named(new DatePicker(false), u"dtpBuyDate"_s);
    cbbSetupDept = pickBox(u"cbbSetupDept"_s);
    sbSetupDept = pickButton(u"sbSetupDept"_s, QString());
    dtpSetupDate = named(new DatePicker(true), u"dtpSetupDate"_s);
    dtpsetupDate1 = named(new DatePicker(true), u"dtpsetupDate1"_s);
    edtZXemp = chineseEdit(u"edtZXemp"_s);
    edtZXphone = chineseEdit(u"edtZXphone"_s);
    edtKPcode = chineseEdit(u"edtKPcode"_s);
    cbbMaker = pickBox(u"cbbMaker"_s);
    sbMaker = pickButton(u"sbMaker"_s, QString());
    edtKDcode = chineseEdit(u"edtKDcode"_s);
    cbIFshoukuan = named(new QCheckBox(u"收款否"_s), u"cbIFshoukuan"_s);
    cbUseFlag = named(new QCheckBox(u"使用否"_s), u"cbUseFlag"_s);

    cbbYQSGemp = pickBox(u"cbbYQSGemp"_s);
    sbYQSGemp = pickButton(u"sbYQSGemp"_s, QString());
    cbbERSGemp = pickBox(u"cbbERSGemp"_s);
    sbERSGemp = pickButton(u"sbERSGemp"_s, QString());
    cbbSQTSemp = pickBox(u"cbbSQTSemp"_s);
    sbSQTSemp = pickButton(u"sbSQTSemp"_s, QString());
    cbbZJemp = pickBox(u"cbbZJemp"_s);
    sbZJemp = pickButton(u"sbZJemp"_s, QString());
    cbbXMjingLi = pickBox(u"cbbXMjingLi"_s);
    sbXMjingLi = pickButton(u"sbXMjingLi"_s, QString());
    dtpYQdate = named(new DatePicker(true), u"dtpYQdate"_s);
    dtpEQdate = named(new DatePicker(true), u"dtpEQdate"_s);
    dtpTSdate = named(new DatePicker(true), u"dtpTSdate"_s);

    // The two payment flags share the last row of the customer block.
    auto* flags = new QWidget;
    auto* flagsRow = new QHBoxLayout(flags);
    flagsRow->setContentsMargins(0, 0, 0, 0);
    flagsRow->addWidget(cbIFshoukuan);
    flagsRow->addWidget(cbUseFlag);
    flagsRow->addStretch();

    const int labelWidth = fontMetrics().horizontalAdvance(u"装修联系人电话："_s) + 6;
    auto* clientBox = new QGroupBox(u"客户资料"_s);
    clientBox->setLayout(cellGrid(
        {
            {u"工程名称："_s, edtName},
            {u"合同编号："_s, edtcode},
            {u"地    址："_s, edtBuyAddress},
            {u"固定电话："_s, edtphone},
            {u"手    机："_s, edthandphone},
            {u"类    型："_s, cbbType, sbType},
            {u"机身编码："_s, edtJScode},
            {u"主机型号："_s, cbbXingHao, sbXingHao},
            {u"台    数："_s, rceAmount},
            {u"合同折扣："_s, cePrice},
            {u"成交金额："_s, ceTotalPrice},
            {u"赠品名称A："_s, cbbAddgoodA, sbAddGoodA},
            {u"赠品数量A："_s, rceAddAmountA},
            {u"赠品名称B："_s, cbbAddgoodB, sbAddGoodB},
            {u"赠品数量B："_s, rceAddAmountB},
            {u"邮    编："_s, edtPostcode},
            {u"销 售 商："_s, edtXSshang},
            {u"一期首付款"_s, ceShoukuan},
            {u"二期付款："_s, ceERfukuan},
            {u"合同尾款："_s, ceHTweikuan},
            {u"购买日期："_s, dtpBuyDate},
            {u"技术支持："_s, cbbSetupDept, sbSetupDept},
            {u"交底时间："_s, dtpSetupDate},
            {u"一期进场时间："_s, dtpsetupDate1},
            {u"装修联系人"_s, edtZXemp},
            {u"装修联系人电话："_s, edtZXphone},
            {u"票 据 号："_s, edtKPcode},
            {u"业 务 员："_s, cbbMaker, sbMaker},
            {u"施工项目："_s, edtKDcode},
            {QString(), flags},
        },
        3, labelWidth));

    auto* workBox = new QGroupBox(u"施工信息"_s);
    workBox->setLayout(cellGrid(
        {
            {u"一期施工人员："_s, cbbYQSGemp, sbYQSGemp},
            {u"二期施工人员："_s, cbbERSGemp, sbERSGemp},
            {u"三期调试人员："_s, cbbSQTSemp, sbSQTSemp},
            {u"质检人员："_s, cbbZJemp, sbZJemp},
            {u"项目经理："_s, cbbXMjingLi, sbXMjingLi},
            {u"一期完工日期："_s, dtpYQdate},
            {u"二期完工日期："_s, dtpEQdate},
            {u"调试日期："_s, dtpTSdate},
        },
        3, labelWidth));

    // Pages: notes, custom fields, periodic maintenance.
    pcPages = named(new QTabWidget, u"pcPages"_s);
    memo1 = named(new QPlainTextEdit, u"memo1"_s);
    memo1->setProperty("imeChinese", true);
    memo1->setTabChangesFocus(true);
    pcPages->addTab(memo1, u" 备注信息 "_s);

    edtZF1 = chineseEdit(u"edtZF1"_s);
    edtZF2 = chineseEdit(u"edtZF2"_s);
    edtZF3 = chineseEdit(u"edtZF3"_s);
    edtZF4 = named(new QLineEdit, u"edtZF4"_s);
    edtZF5 = named(new QLineEdit, u"edtZF5"_s);
    rceSZ1 = numberEdit(u"rceSZ1"_s, -1);
    rceSZ2 = numberEdit(u"rceSZ2"_s, -1);
    rceSZ3 = numberEdit(u"rceSZ3"_s, -1);
    dtpRQ1 = named(new DatePicker(true), u"dtpRQ1"_s);
    dtpRQ2 = named(new DatePicker(true), u"dtpRQ2"_s);
    dtpRQ3 = named(new DatePicker(true), u"dtpRQ3"_s);
    QWidget* const customFields[11]
        = {edtZF1, edtZF2, edtZF3, edtZF4, edtZF5, rceSZ1, rceSZ2, rceSZ3, dtpRQ1, dtpRQ2, dtpRQ3};
    const char16_t* const customNames[11]
        = {u"ZF1", u"ZF2", u"ZF3", u"ZF4", u"ZF5", u"SZ1", u"SZ2", u"SZ3", u"RQ1", u"RQ2", u"RQ3"};
    const char16_t* const customCaptions[11]
        = {u"字符项一：", u"字符项二：", u"字符项三：", u"字符项四：", u"字符项五：", u"数值项一：",
            u"数值项二：", u"数值项三：", u"日期项一：", u"日期项二：", u"日期项三："};
    auto* customPage = new QWidget;
    auto* customGrid = new QGridLayout(customPage);
    for (int i = 0; i < 11; ++i) {
        lblCustom[i] = named(
            new QLabel(QString::fromUtf16(customCaptions[i])), u"lbl"_s % QString::fromUtf16(customNames[i]));
        lblCustom[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblCustom[i]->setBuddy(customFields[i]);
        customGrid->addWidget(lblCustom[i], i / 3, (i % 3) * 2);
        customGrid->addWidget(customFields[i], i / 3, (i % 3) * 2 + 1);
    }
    for (int c = 0; c < 3; ++c)
        customGrid->setColumnStretch(c * 2 + 1, 1);
    pcPages->addTab(customPage, u" 自定义项 "_s);

    auto* remindPage = new QWidget;
    auto* remindRow = new QHBoxLayout(remindPage);
    cbWH = named(new QCheckBox(u"周期维护否"_s), u"cbWH"_s);
    pnlWH = named(new QWidget, u"pnlWH"_s);
    rceWHdate = numberEdit(u"rceWHdate"_s, -1);
    rceWHdate->setMaximumWidth(80);
    dtpWHbeginDate = named(new DatePicker(false), u"dtpWHbeginDate"_s);
    dtpWHendDate = named(new DatePicker(false), u"dtpWHendDate"_s);
    auto* panelRow = new QHBoxLayout(pnlWH);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->addWidget(new QLabel(u"维护周期"_s));
    panelRow->addWidget(rceWHdate);
    panelRow->addWidget(new QLabel(u"天"_s));
    panelRow->addSpacing(16);
    panelRow->addWidget(new QLabel(u"首次维护日期"_s));
    panelRow->addWidget(dtpWHbeginDate);
    panelRow->addSpacing(16);
    panelRow->addWidget(new QLabel(u"下次维护日期"_s));
    panelRow->addWidget(dtpWHendDate);
    panelRow->addStretch();
    // The reminder date is loaded and written back but never shown.
    auto* awokeLabel = new QLabel(u"用户提醒："_s);
    dtpAwokeDate = named(new DatePicker(true), u"dtpAwokeDate"_s);
    awokeLabel->hide();
    dtpAwokeDate->hide();
    remindRow->addWidget(cbWH, 0, Qt::AlignTop);
    remindRow->addSpacing(16);
    remindRow->addWidget(pnlWH, 1, Qt::AlignTop);
    remindRow->addWidget(awokeLabel);
    remindRow->addWidget(dtpAwokeDate);
    pcPages->addTab(remindPage, u" 定期提醒 "_s);
    pcPages->setFixedHeight(150);

    // Bottom row.
    CheckBox1 = named(new QCheckBox(u"连续新增"_s), u"CheckBox1"_s);
    DBNavigator1 = named(new QWidget, u"DBNavigator1"_s);
    auto* navRow = new QHBoxLayout(DBNavigator1);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->setSpacing(0);
    const struct {
        const char16_t* name;
        QStyle::StandardPixmap icon;
        const char16_t* hint;
    } navButtons[] = {
        {u"nbFirst", QStyle::SP_MediaSkipBackward, u"第一条"},
        {u"nbPrior", QStyle::SP_MediaSeekBackward, u"上一条"},
        {u"nbNext", QStyle::SP_MediaSeekForward, u"下一条"},
        {u"nbLast", QStyle::SP_MediaSkipForward, u"最后一条"},
    };
    for (int i = 0; i < 4; ++i) {
        auto* b = named(new QToolButton, QString::fromUtf16(navButtons[i].name));
        b->setIcon(style()->standardIcon(navButtons[i].icon));
        b->setToolTip(QString::fromUtf16(navButtons[i].hint));
        connect(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
        navRow->addWidget(b);
    }
    edtEmpName = named(new QLineEdit, u"edtEmpName"_s);
    edtEmpName->setReadOnly(true);
    edtEmpName->setFocusPolicy(Qt::ClickFocus);
    edtEmpName->setMaximumWidth(120);
    QPalette aqua = edtEmpName->palette();
    aqua.setColor(QPalette::Base, operatorBoxColour);
    edtEmpName->setPalette(aqua);
    btnPrint = named(new QPushButton, u"btnPrint"_s);
    Button1 = named(new QPushButton(u"确定"_s), u"Button1"_s);
    Button2 = named(new QPushButton(u"取消"_s), u"Button2"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    auto* operLabel = new QLabel(u"制 单 人："_s);
    operLabel->setBuddy(edtEmpName);
    bottom->addWidget(operLabel);
    bottom->addWidget(edtEmpName);
    bottom->addSpacing(12);
    bottom->addWidget(btnPrint);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(clientBox);
    layout->addWidget(workBox);
    layout->addWidget(pcPages);
    layout->addLayout(bottom);
}

bool TfrmCltEdit::prepare(int mode)
{
    fillPickLists();
    applyShowSettings();
    switch (mode) {
    case 1:
        SetEditMode(true);
        return LoadFields(true);
    case 2:
        SetEditMode(false);
        return LoadFields(true);
    default:
        SetEditMode(false);
        return LoadFields(false);
    }
}

void TfrmCltEdit::OpenEditor(int mode)
{
    if (prepare(mode))
        m_dm.prompter().execDialog(*this);
}

void TfrmCltEdit::fillPickLists()
{
    const struct {
        QComboBox* box;
        const char16_t* key;
    } lists[] = {
        {cbbType, u"type"},
        {cbbXingHao, u"xinghao"},
        {cbbAddgoodA, u"addgood"},
        {cbbAddgoodB, u"addgood"},
        {cbbSetupDept, u"setupdept"},
        {cbbMaker, u"maker"},
        {cbbYQSGemp, u"YQSGemp"},
        {cbbERSGemp, u"ERSGemp"},
        {cbbSQTSemp, u"SQTSemp"},
        {cbbZJemp, u"ZJemp"},
        {cbbXMjingLi, u"XMjingLi"},
    };
    for (const auto& l : lists)
        FillPickList(m_dm, PickListStatement(), {{u"key"_s, QString::fromUtf16(l.key)}}, l.box);
}

void TfrmCltEdit::applyShowSettings()
{
    ApplyImeToControls(this, m_dm.display().ImeName);
    const QStringList& custom = m_dm.login().CustomValues;
    for (int i = 0; i < 11 && i < custom.size(); ++i)
        lblCustom[i]->setText(custom[i] % u"："_s);
    const DisplayState& display = m_dm.display();
    cePrice->setDisplayFormat(display.PriceFormat);
    rceAmount->setDisplayFormat(display.AmountFormat);
    rceAddAmountA->setDisplayFormat(display.AmountFormat);
    rceAddAmountB->setDisplayFormat(display.AmountFormat);
    ceTotalPrice->setDisplayFormat(display.MoneyFormat);
    ceShoukuan->setDisplayFormat(display.MoneyFormat);
}

void TfrmCltEdit::SetEditMode(bool editing)
{
    EditMode = editing;
    CheckBox1->setVisible(!editing);
    DBNavigator1->setVisible(editing);
    setWindowTitle(editing ? u"用户档案 - 修改"_s : u"用户档案 - 新增"_s);
}

bool TfrmCltEdit::LoadFields(bool fromCurrent)
{
    if (fromCurrent) {
        const qint64 id = m_list.currentClientId();
        ClientRecord record;
        if (id < 0 || !LoadClient(m_dm, id, record))
            return false;
        fillForm(record);
        return true;
    }

    ClientRecord empty;
    empty.WHbeginDate = m_dm.clock().today();
    empty.WHendDate = empty.WHbeginDate;
    fillForm(empty);
    dtpBuyDate->setDate(m_dm.clock().today());
    if (m_dm.login().bZDcode) {
        setAutoNumberLook();
        return setNextCode();
    }
    return true;
}

void TfrmCltEdit::fillForm(const ClientRecord& r)
{
    const QDate today = m_dm.clock().today();
    m_loading = true;
    edtName->setText(r.name);
    edtcode->setText(r.code);
    edtBuyAddress->setText(r.buyAddress);
    edtphone->setText(r.phone);
    edthandphone->setText(r.handPhone);
    SelectPickItem(r.type, cbbType);
    edtJScode->setText(r.JScode);
    SelectPickItem(r.xinghao, cbbXingHao);
    rceAmount->setValue(r.amount);
    cePrice->setValue(r.price);
    // The stored amount stands even where it was changed by hand.
    ceTotalPrice->setValue(r.totalPrice);
    SelectPickItem(r.addGoodA, cbbAddgoodA);
    rceAddAmountA->setValue(r.addAmountA);
    SelectPickItem(r.addGoodB, cbbAddgoodB);
    rceAddAmountB->setValue(r.addAmountB);
    edtPostcode->setText(r.postcode);
    edtXSshang->setText(r.XSshang);
    ceShoukuan->setValue(r.shoukuan);
    ceERfukuan->setValue(r.ERfukuan);
    ceHTweikuan->setValue(r.HTweikuan);
    dtpBuyDate->setDate(r.buyDate.isValid() ? r.buyDate : today);
    SelectPickItem(r.setupDept, cbbSetupDept);
    dtpSetupDate->setStoredDate(r.setupDate, today);
    dtpsetupDate1->setStoredDate(r.setupDate1, today);
    edtZXemp->setText(r.ZXemp);
    edtZXphone->setText(r.ZXphone);
    edtKPcode->setText(r.KPcode);
    SelectPickItem(r.Maker, cbbMaker);
    edtKDcode->setText(r.KDcode);
    SelectPickItem(r.YQSGemp, cbbYQSGemp);
    SelectPickItem(r.ERSGemp, cbbERSGemp);
    SelectPickItem(r.SQTSemp, cbbSQTSemp);
    SelectPickItem(r.ZJemp, cbbZJemp);
    SelectPickItem(r.XMjingLi, cbbXMjingLi);
    dtpYQdate->setStoredDate(r.YQdate, today);
    dtpEQdate->setStoredDate(r.EQdate, today);
    dtpTSdate->setStoredDate(r.TSdate, today);
    memo1->setPlainText(r.memo1);
    QLineEdit* zf[5] = {edtZF1, edtZF2, edtZF3, edtZF4, edtZF5};
    NumberEdit* sz[3] = {rceSZ1, rceSZ2, rceSZ3};
    DatePicker* rq[3] = {dtpRQ1, dtpRQ2, dtpRQ3};
    for (int i = 0; i < 5; ++i)
        zf[i]->setText(r.ZF[i]);
    for (int i = 0; i < 3; ++i) {
        sz[i]->setValue(r.SZ[i]);
        rq[i]->setStoredDate(r.RQ[i], today);
    }
    cbWH->setChecked(r.WH);
    pnlWH->setVisible(r.WH);
    rceWHdate->setValue(r.WH ? r.WHdate : 0);
    dtpWHbeginDate->setStoredDate(r.WH ? r.WHbeginDate : QDate(), today);
    dtpWHendDate->setStoredDate(r.WH ? r.WHendDate : QDate(), today);
    cbIFshoukuan->setChecked(r.IFshoukuan);
    cbUseFlag->setChecked(r.useFlag);
    dtpAwokeDate->setStoredDate(r.awokeDate, today);
    edtEmpName->setText(r.empName);
    m_areaID = r.areaID;
    m_loading = false;
    recomputeNextMaintenance();
}

ClientRecord TfrmCltEdit::readForm() const
{
    ClientRecord r;
    r.code = edtcode->text();
    r.name = edtName->text();
    r.buyAddress = edtBuyAddress->text();
    r.phone = edtphone->text();
    r.handPhone = edthandphone->text();
    r.type = cbbType->currentText();
    r.JScode = edtJScode->text();
    r.xinghao = cbbXingHao->currentText();
    r.amount = rceAmount->value();
    r.price = cePrice->value();
    r.totalPrice = ceTotalPrice->value();
    r.addGoodA = cbbAddgoodA->currentText();
    r.addAmountA = rceAddAmountA->value();
    r.addGoodB = cbbAddgoodB->currentText();
    r.addAmountB = rceAddAmountB->value();
    r.postcode = edtPostcode->text();
    r.XSshang = edtXSshang->text();
    r.shoukuan = ceShoukuan->value();
    r.ERfukuan = ceERfukuan->value();
    r.HTweikuan = ceHTweikuan->value();
    r.buyDate = dtpBuyDate->date();
    r.setupDept = cbbSetupDept->currentText();
    r.setupDate = dtpSetupDate->storedDate();
    r.setupDate1 = dtpsetupDate1->storedDate();
    r.ZXemp = edtZXemp->text();
    r.ZXphone = edtZXphone->text();
    r.KPcode = edtKPcode->text();
    r.Maker = cbbMaker->currentText();
    r.KDcode = edtKDcode->text();
    r.YQSGemp = cbbYQSGemp->currentText();
    r.ERSGemp = cbbERSGemp->currentText();
    r.SQTSemp = cbbSQTSemp->currentText();
    r.ZJemp = cbbZJemp->currentText();
    r.XMjingLi = cbbXMjingLi->currentText();
    r.YQdate = dtpYQdate->storedDate();
    r.EQdate = dtpEQdate->storedDate();
    r.TSdate = dtpTSdate->storedDate();
    r.memo1 = memo1->toPlainText();
    r.ZF = {edtZF1->text(), edtZF2->text(), edtZF3->text(), edtZF4->text(), edtZF5->text()};
    r.SZ = {rceSZ1->value(), rceSZ2->value(), rceSZ3->value()};
    r.RQ = {dtpRQ1->storedDate(), dtpRQ2->storedDate(), dtpRQ3->storedDate()};
    r.WH = cbWH->isChecked();
    r.WHdate = WholeDays(rceWHdate->value());
    r.WHbeginDate = dtpWHbeginDate->date();
    r.WHendDate = dtpWHendDate->date();
    r.IFshoukuan = cbIFshoukuan->isChecked();
    r.useFlag = cbUseFlag->isChecked();
    r.awokeDate = dtpAwokeDate->storedDate();
    r.empName = edtEmpName->text();
    r.areaID = m_areaID;
    return r;
}

void TfrmCltEdit::setAutoNumberLook()
{
    edtcode->setReadOnly(true);
    edtcode->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = edtcode->palette();
    pal.setColor(QPalette::Base, autoNumberColour);
    edtcode->setPalette(pal);
}

bool TfrmCltEdit::setNextCode()
{
    const NextClientCode next = NextClientCodeFor(m_dm);
    if (!next.ok) {
        m_dm.prompter().ShowMess(next.error, MessKind::Error);
        return false;
    }
    edtcode->setText(next.code);
    return true;
}

void TfrmCltEdit::save()
{
    const qint64 editId = EditMode ? m_list.currentClientId() : 0;
    if (EditMode && editId <= 0) {
        m_dm.prompter().ShowMess(DbMessages::saveFailed(), MessKind::Error);
        return;
    }
    const ClientRecord record = readForm();
    const ClientSaveResult result = SaveClient(m_dm, record, editId);
    if (result.codeReplaced)
        edtcode->setText(result.code);
    switch (result.outcome) {
    case ClientSaveOutcome::Saved:
        break;
    case ClientSaveOutcome::DuplicateCode:
        edtcode->setFocus();
        return;
    case ClientSaveOutcome::ReceiptDeclined:
        edtKPcode->setFocus();
        return;
    case ClientSaveOutcome::PhoneDeclined:
        edtphone->setFocus();
        return;
    case ClientSaveOutcome::MobileDeclined:
        edthandphone->setFocus();
        return;
    case ClientSaveOutcome::NoNextCode:
    case ClientSaveOutcome::Failed:
        return;
    }

    // The list reads on a connection of its own, so it is reopened after the commit.
    m_list.refresh();
    m_list.model()->waitForLoaded();
    const int row = m_list.model()->findRow(u"F_name"_s, record.name.trimmed());
    if (row >= 0)
        m_list.grid()->setCurrentRow(row);

    if (EditMode || !CheckBox1->isChecked()) {
        accept();
    } else {
        // With numbering off the next code is only a suggestion: codes that do not end in digits
        // simply leave the box empty.
        if (LoadFields(false) && !m_dm.login().bZDcode) {
            const NextClientCode next = NextClientCodeFor(m_dm);
            if (next.ok)
                edtcode->setText(next.code);
        }
        edtName->setFocus();
    }
    SetEditMode(false);
}

void TfrmCltEdit::navigate(int step)
{
    const int count = m_list.count();
    if (!EditMode || count <= 0)
        return;
    const int row = m_list.grid()->currentRow();
    int target = row;
    switch (step) {
    case 0:
        target = 0;
        break;
    case 1:
        target = qMax(0, row - 1);
        break;
    case 2:
        target = qMin(count - 1, row + 1);
        break;
    default:
        target = count - 1;
        break;
    }
    m_list.grid()->setCurrentRow(target);
    LoadFields(true);
}

void TfrmCltEdit::pickCode(QComboBox* box, const QString& key, const QString& caption)
{
    PickCodeFor(m_dm, key, caption, box);
}

void TfrmCltEdit::recomputeTotal()
{
    if (!m_loading)
        ceTotalPrice->setValue(rceAmount->value() * cePrice->value());
}

void TfrmCltEdit::recomputeNextMaintenance()
{
    if (m_loading)
        return;
    const QDate next
        = NextMaintenanceDate(dtpWHbeginDate->date(), WholeDays(rceWHdate->value()), m_dm.clock().today());
    if (next.isValid() && next != dtpWHendDate->date())
        dtpWHendDate->setDate(next);
}

bool TfrmCltEdit::handleKey(QObject* watched, QKeyEvent* event)
{
    const EditorKeys keys {Button1, Button2, true,
        [this](QWidget* w) { return w == memo1 || memo1->isAncestorOf(w); }, [this] { focusNextChild(); }};
    return keys.handle(watched, event);
}

bool TfrmCltEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Pop-ups (drop-down lists, calendars) keep their own keys.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && handleKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCltEdit::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(this, event))
        QDialog::keyPressEvent(event);
}

void OpenClientEditor(TdmData& dm, ClientListView& list, int mode)
{
    TfrmCltEdit editor(dm, list, list.window());
    DispFormPos(&editor, 1);
    editor.OpenEditor(mode);
}
