#include "ui/clients/clienteditor.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/codepickdialog.h"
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
// ClientEditor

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

ClientEditor::ClientEditor(Database& database, ClientListView& list, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_list(list)
{
    setObjectName(u"ClientEditor"_s);
    setWindowTitle(u"用户资料编辑"_s);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildForm();

    connect(m_rceAmount, &NumberEdit::valueChanged, this, &ClientEditor::recomputeTotal);
    connect(m_cePrice, &NumberEdit::valueChanged, this, &ClientEditor::recomputeTotal);
    connect(m_rceWHdate, &NumberEdit::valueChanged, this, &ClientEditor::recomputeNextMaintenance);
    connect(m_dtpWHbeginDate, &QDateEdit::dateChanged, this, &ClientEditor::recomputeNextMaintenance);
    connect(m_dtpWHendDate, &QDateEdit::dateChanged, this, &ClientEditor::recomputeNextMaintenance);
    connect(m_cbWH, &QCheckBox::toggled, m_pnlWH, &QWidget::setVisible);
    connect(m_okButton, &QPushButton::clicked, this, &ClientEditor::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    const struct {
        QToolButton* button;
        QComboBox* box;
        const char16_t* key;
        const char16_t* caption;
    } dictionary[] = {
        {m_sbType, m_cbbType, u"type", u"类别资料"},
        {m_sbXingHao, m_cbbXingHao, u"xinghao", u"型号资料"},
        {m_sbAddGoodA, m_cbbAddgoodA, u"addgood", u"赠品资料"},
        {m_sbAddGoodB, m_cbbAddgoodB, u"addgood", u"赠品资料"},
        {m_sbSetupDept, m_cbbSetupDept, u"setupdept", u"安装部资料"},
        {m_sbMaker, m_cbbMaker, u"maker", u"业务员资料"},
        {m_sbYQSGemp, m_cbbYQSGemp, u"YQSGemp", u"一期施工人员资料"},
        {m_sbERSGemp, m_cbbERSGemp, u"ERSGemp", u"二期施工人员资料"},
        {m_sbSQTSemp, m_cbbSQTSemp, u"SQTSemp", u"三期调试人员资料"},
        {m_sbZJemp, m_cbbZJemp, u"ZJemp", u"质检人员资料"},
        {m_sbXMjingLi, m_cbbXMjingLi, u"XMjingLi", u"项目经理资料"},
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
        m_printButton->setText(print->text());
        auto follow = [this, print] { m_printButton->setVisible(print->isVisible()); };
        follow();
        connect(print, &QAction::changed, m_printButton, follow);
        connect(m_printButton, &QPushButton::clicked, print, &QAction::trigger);
    } else {
        m_printButton->setVisible(false);
    }

    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setEditMode(false);
    adjustSize();
    setFixedSize(sizeHint());
}

ClientEditor::~ClientEditor() = default;

void ClientEditor::buildForm()
{
    m_edtName = chineseEdit(u"edtName"_s);
    m_edtcode = chineseEdit(u"edtcode"_s);
    m_edtBuyAddress = chineseEdit(u"edtBuyAddress"_s);
    m_edtphone = chineseEdit(u"edtphone"_s);
    m_edthandphone = chineseEdit(u"edthandphone"_s);
    m_cbbType = pickBox(u"cbbType"_s);
    m_sbType = pickButton(u"sbType"_s, u"增加类别"_s);
    m_edtJScode = chineseEdit(u"edtJScode"_s);
    m_cbbXingHao = pickBox(u"cbbXingHao"_s);
    m_sbXingHao = pickButton(u"sbXingHao"_s, u"增加型号"_s);
    m_rceAmount = numberEdit(u"rceAmount"_s, -1);
    m_cePrice = numberEdit(u"cePrice"_s, 4);
    m_ceTotalPrice = numberEdit(u"ceTotalPrice"_s, 4);
    m_cbbAddgoodA = pickBox(u"cbbAddgoodA"_s);
    m_sbAddGoodA = pickButton(u"sbAddGoodA"_s, QString());
    m_rceAddAmountA = numberEdit(u"rceAddAmountA"_s, -1);
    m_cbbAddgoodB = pickBox(u"cbbAddgoodB"_s);
    m_sbAddGoodB = pickButton(u"sbAddGoodB"_s, QString());
    m_rceAddAmountB = numberEdit(u"rceAddAmountB"_s, -1);
    m_edtPostcode = chineseEdit(u"edtPostcode"_s);
    m_edtXSshang = chineseEdit(u"edtXSshang"_s);
    m_ceShoukuan = numberEdit(u"ceShoukuan"_s, 4);
    m_ceERfukuan = numberEdit(u"ceERfukuan"_s, 4);
    m_ceERfukuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    m_ceHTweikuan = numberEdit(u"ceHTweikuan"_s, 4);
    m_ceHTweikuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    m_dtpBuyDate = named(new DatePicker(false), u"dtpBuyDate"_s);
    m_cbbSetupDept = pickBox(u"cbbSetupDept"_s);
    m_sbSetupDept = pickButton(u"sbSetupDept"_s, QString());
    m_dtpSetupDate = named(new DatePicker(true), u"dtpSetupDate"_s);
    m_dtpsetupDate1 = named(new DatePicker(true), u"dtpsetupDate1"_s);
    m_edtZXemp = chineseEdit(u"edtZXemp"_s);
    m_edtZXphone = chineseEdit(u"edtZXphone"_s);
    m_edtKPcode = chineseEdit(u"edtKPcode"_s);
    m_cbbMaker = pickBox(u"cbbMaker"_s);
    m_sbMaker = pickButton(u"sbMaker"_s, QString());
    m_edtKDcode = chineseEdit(u"edtKDcode"_s);
    m_cbIFshoukuan = named(new QCheckBox(u"收款否"_s), u"cbIFshoukuan"_s);
    m_cbUseFlag = named(new QCheckBox(u"使用否"_s), u"cbUseFlag"_s);

    m_cbbYQSGemp = pickBox(u"cbbYQSGemp"_s);
    m_sbYQSGemp = pickButton(u"sbYQSGemp"_s, QString());
    m_cbbERSGemp = pickBox(u"cbbERSGemp"_s);
    m_sbERSGemp = pickButton(u"sbERSGemp"_s, QString());
    m_cbbSQTSemp = pickBox(u"cbbSQTSemp"_s);
    m_sbSQTSemp = pickButton(u"sbSQTSemp"_s, QString());
    m_cbbZJemp = pickBox(u"cbbZJemp"_s);
    m_sbZJemp = pickButton(u"sbZJemp"_s, QString());
    m_cbbXMjingLi = pickBox(u"cbbXMjingLi"_s);
    m_sbXMjingLi = pickButton(u"sbXMjingLi"_s, QString());
    m_dtpYQdate = named(new DatePicker(true), u"dtpYQdate"_s);
    m_dtpEQdate = named(new DatePicker(true), u"dtpEQdate"_s);
    m_dtpTSdate = named(new DatePicker(true), u"dtpTSdate"_s);

    // The two payment flags share the last row of the customer block.
    auto* flags = new QWidget;
    auto* flagsRow = new QHBoxLayout(flags);
    flagsRow->setContentsMargins(0, 0, 0, 0);
    flagsRow->addWidget(m_cbIFshoukuan);
    flagsRow->addWidget(m_cbUseFlag);
    flagsRow->addStretch();

    const int labelWidth = fontMetrics().horizontalAdvance(u"装修联系人电话："_s) + 6;
    auto* clientBox = new QGroupBox(u"客户资料"_s);
    clientBox->setLayout(cellGrid(
        {
            {u"工程名称："_s, m_edtName},
            {u"合同编号："_s, m_edtcode},
            {u"地    址："_s, m_edtBuyAddress},
            {u"固定电话："_s, m_edtphone},
            {u"手    机："_s, m_edthandphone},
            {u"类    型："_s, m_cbbType, m_sbType},
            {u"机身编码："_s, m_edtJScode},
            {u"主机型号："_s, m_cbbXingHao, m_sbXingHao},
            {u"台    数："_s, m_rceAmount},
            {u"合同折扣："_s, m_cePrice},
            {u"成交金额："_s, m_ceTotalPrice},
            {u"赠品名称A："_s, m_cbbAddgoodA, m_sbAddGoodA},
            {u"赠品数量A："_s, m_rceAddAmountA},
            {u"赠品名称B："_s, m_cbbAddgoodB, m_sbAddGoodB},
            {u"赠品数量B："_s, m_rceAddAmountB},
            {u"邮    编："_s, m_edtPostcode},
            {u"销 售 商："_s, m_edtXSshang},
            {u"一期首付款"_s, m_ceShoukuan},
            {u"二期付款："_s, m_ceERfukuan},
            {u"合同尾款："_s, m_ceHTweikuan},
            {u"购买日期："_s, m_dtpBuyDate},
            {u"技术支持："_s, m_cbbSetupDept, m_sbSetupDept},
            {u"交底时间："_s, m_dtpSetupDate},
            {u"一期进场时间："_s, m_dtpsetupDate1},
            {u"装修联系人"_s, m_edtZXemp},
            {u"装修联系人电话："_s, m_edtZXphone},
            {u"票 据 号："_s, m_edtKPcode},
            {u"业 务 员："_s, m_cbbMaker, m_sbMaker},
            {u"施工项目："_s, m_edtKDcode},
            {QString(), flags},
        },
        3, labelWidth));

    auto* workBox = new QGroupBox(u"施工信息"_s);
    workBox->setLayout(cellGrid(
        {
            {u"一期施工人员："_s, m_cbbYQSGemp, m_sbYQSGemp},
            {u"二期施工人员："_s, m_cbbERSGemp, m_sbERSGemp},
            {u"三期调试人员："_s, m_cbbSQTSemp, m_sbSQTSemp},
            {u"质检人员："_s, m_cbbZJemp, m_sbZJemp},
            {u"项目经理："_s, m_cbbXMjingLi, m_sbXMjingLi},
            {u"一期完工日期："_s, m_dtpYQdate},
            {u"二期完工日期："_s, m_dtpEQdate},
            {u"调试日期："_s, m_dtpTSdate},
        },
        3, labelWidth));

    // Pages: notes, custom fields, periodic maintenance.
    m_pcPages = named(new QTabWidget, u"pcPages"_s);
    m_memo1 = named(new QPlainTextEdit, u"memo1"_s);
    m_memo1->setProperty("imeChinese", true);
    m_memo1->setTabChangesFocus(true);
    m_pcPages->addTab(m_memo1, u" 备注信息 "_s);

    m_edtZF1 = chineseEdit(u"edtZF1"_s);
    m_edtZF2 = chineseEdit(u"edtZF2"_s);
    m_edtZF3 = chineseEdit(u"edtZF3"_s);
    m_edtZF4 = named(new QLineEdit, u"edtZF4"_s);
    m_edtZF5 = named(new QLineEdit, u"edtZF5"_s);
    m_rceSZ1 = numberEdit(u"rceSZ1"_s, -1);
    m_rceSZ2 = numberEdit(u"rceSZ2"_s, -1);
    m_rceSZ3 = numberEdit(u"rceSZ3"_s, -1);
    m_dtpRQ1 = named(new DatePicker(true), u"dtpRQ1"_s);
    m_dtpRQ2 = named(new DatePicker(true), u"dtpRQ2"_s);
    m_dtpRQ3 = named(new DatePicker(true), u"dtpRQ3"_s);
    QWidget* const customFields[11] = {m_edtZF1, m_edtZF2, m_edtZF3, m_edtZF4, m_edtZF5, m_rceSZ1, m_rceSZ2,
        m_rceSZ3, m_dtpRQ1, m_dtpRQ2, m_dtpRQ3};
    const char16_t* const customNames[11]
        = {u"ZF1", u"ZF2", u"ZF3", u"ZF4", u"ZF5", u"SZ1", u"SZ2", u"SZ3", u"RQ1", u"RQ2", u"RQ3"};
    const char16_t* const customCaptions[11]
        = {u"字符项一：", u"字符项二：", u"字符项三：", u"字符项四：", u"字符项五：", u"数值项一：",
            u"数值项二：", u"数值项三：", u"日期项一：", u"日期项二：", u"日期项三："};
    auto* customPage = new QWidget;
    auto* customGrid = new QGridLayout(customPage);
    for (int i = 0; i < 11; ++i) {
        m_customLabels[i] = named(
            new QLabel(QString::fromUtf16(customCaptions[i])), u"lbl"_s % QString::fromUtf16(customNames[i]));
        m_customLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_customLabels[i]->setBuddy(customFields[i]);
        customGrid->addWidget(m_customLabels[i], i / 3, (i % 3) * 2);
        customGrid->addWidget(customFields[i], i / 3, (i % 3) * 2 + 1);
    }
    for (int c = 0; c < 3; ++c)
        customGrid->setColumnStretch(c * 2 + 1, 1);
    m_pcPages->addTab(customPage, u" 自定义项 "_s);

    auto* remindPage = new QWidget;
    auto* remindRow = new QHBoxLayout(remindPage);
    m_cbWH = named(new QCheckBox(u"周期维护否"_s), u"cbWH"_s);
    m_pnlWH = named(new QWidget, u"pnlWH"_s);
    m_rceWHdate = numberEdit(u"rceWHdate"_s, -1);
    m_rceWHdate->setMaximumWidth(80);
    m_dtpWHbeginDate = named(new DatePicker(false), u"dtpWHbeginDate"_s);
    m_dtpWHendDate = named(new DatePicker(false), u"dtpWHendDate"_s);
    auto* panelRow = new QHBoxLayout(m_pnlWH);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->addWidget(new QLabel(u"维护周期"_s));
    panelRow->addWidget(m_rceWHdate);
    panelRow->addWidget(new QLabel(u"天"_s));
    panelRow->addSpacing(16);
    panelRow->addWidget(new QLabel(u"首次维护日期"_s));
    panelRow->addWidget(m_dtpWHbeginDate);
    panelRow->addSpacing(16);
    panelRow->addWidget(new QLabel(u"下次维护日期"_s));
    panelRow->addWidget(m_dtpWHendDate);
    panelRow->addStretch();
    // The reminder date is loaded and written back but never shown.
    auto* awokeLabel = new QLabel(u"用户提醒："_s);
    m_dtpAwokeDate = named(new DatePicker(true), u"dtpAwokeDate"_s);
    awokeLabel->hide();
    m_dtpAwokeDate->hide();
    remindRow->addWidget(m_cbWH, 0, Qt::AlignTop);
    remindRow->addSpacing(16);
    remindRow->addWidget(m_pnlWH, 1, Qt::AlignTop);
    remindRow->addWidget(awokeLabel);
    remindRow->addWidget(m_dtpAwokeDate);
    m_pcPages->addTab(remindPage, u" 定期提醒 "_s);
    m_pcPages->setFixedHeight(150);

    // Bottom row.
    m_keepAdding = named(new QCheckBox(u"连续新增"_s), u"CheckBox1"_s);
    m_navigator = named(new QWidget, u"DBNavigator1"_s);
    auto* navRow = new QHBoxLayout(m_navigator);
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
    m_edtEmpName = named(new QLineEdit, u"edtEmpName"_s);
    m_edtEmpName->setReadOnly(true);
    m_edtEmpName->setFocusPolicy(Qt::ClickFocus);
    m_edtEmpName->setMaximumWidth(120);
    QPalette aqua = m_edtEmpName->palette();
    aqua.setColor(QPalette::Base, operatorBoxColour);
    m_edtEmpName->setPalette(aqua);
    m_printButton = named(new QPushButton, u"btnPrint"_s);
    m_okButton = named(new QPushButton(u"确定"_s), u"Button1"_s);
    m_cancelButton = named(new QPushButton(u"取消"_s), u"Button2"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_keepAdding);
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    auto* operLabel = new QLabel(u"制 单 人："_s);
    operLabel->setBuddy(m_edtEmpName);
    bottom->addWidget(operLabel);
    bottom->addWidget(m_edtEmpName);
    bottom->addSpacing(12);
    bottom->addWidget(m_printButton);
    bottom->addWidget(m_okButton);
    bottom->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(clientBox);
    layout->addWidget(workBox);
    layout->addWidget(m_pcPages);
    layout->addLayout(bottom);
}

bool ClientEditor::prepare(int mode)
{
    fillPickLists();
    applyShowSettings();
    switch (mode) {
    case 1:
        setEditMode(true);
        return loadFields(true);
    case 2:
        setEditMode(false);
        return loadFields(true);
    default:
        setEditMode(false);
        return loadFields(false);
    }
}

void ClientEditor::openEditor(int mode)
{
    if (prepare(mode))
        m_database.prompter().execDialog(*this);
}

void ClientEditor::fillPickLists()
{
    const struct {
        QComboBox* box;
        const char16_t* key;
    } lists[] = {
        {m_cbbType, u"type"},
        {m_cbbXingHao, u"xinghao"},
        {m_cbbAddgoodA, u"addgood"},
        {m_cbbAddgoodB, u"addgood"},
        {m_cbbSetupDept, u"setupdept"},
        {m_cbbMaker, u"maker"},
        {m_cbbYQSGemp, u"YQSGemp"},
        {m_cbbERSGemp, u"ERSGemp"},
        {m_cbbSQTSemp, u"SQTSemp"},
        {m_cbbZJemp, u"ZJemp"},
        {m_cbbXMjingLi, u"XMjingLi"},
    };
    for (const auto& l : lists)
        fillPickList(m_database, pickListStatement(), {{u"key"_s, QString::fromUtf16(l.key)}}, l.box);
}

void ClientEditor::applyShowSettings()
{
    applyImeToControls(this, m_database.display().imeName);
    const QStringList& custom = m_database.login().customValues;
    for (int i = 0; i < 11 && i < custom.size(); ++i)
        m_customLabels[i]->setText(custom[i] % u"："_s);
    const DisplayState& display = m_database.display();
    m_cePrice->setDisplayFormat(display.priceFormat);
    m_rceAmount->setDisplayFormat(display.amountFormat);
    m_rceAddAmountA->setDisplayFormat(display.amountFormat);
    m_rceAddAmountB->setDisplayFormat(display.amountFormat);
    m_ceTotalPrice->setDisplayFormat(display.moneyFormat);
    m_ceShoukuan->setDisplayFormat(display.moneyFormat);
}

void ClientEditor::setEditMode(bool editing)
{
    m_editMode = editing;
    m_keepAdding->setVisible(!editing);
    m_navigator->setVisible(editing);
    setWindowTitle(editing ? u"用户档案 - 修改"_s : u"用户档案 - 新增"_s);
}

bool ClientEditor::loadFields(bool fromCurrent)
{
    if (fromCurrent) {
        const qint64 id = m_list.currentClientId();
        ClientRecord record;
        if (id < 0 || !loadClient(m_database, id, record))
            return false;
        fillForm(record);
        return true;
    }

    ClientRecord empty;
    empty.WHbeginDate = m_database.clock().today();
    empty.WHendDate = empty.WHbeginDate;
    fillForm(empty);
    m_dtpBuyDate->setDate(m_database.clock().today());
    if (m_database.login().autoNumbering) {
        setAutoNumberLook();
        return setNextCode();
    }
    return true;
}

void ClientEditor::fillForm(const ClientRecord& r)
{
    const QDate today = m_database.clock().today();
    m_loading = true;
    m_edtName->setText(r.name);
    m_edtcode->setText(r.code);
    m_edtBuyAddress->setText(r.buyAddress);
    m_edtphone->setText(r.phone);
    m_edthandphone->setText(r.handPhone);
    selectPickItem(r.type, m_cbbType);
    m_edtJScode->setText(r.JScode);
    selectPickItem(r.xinghao, m_cbbXingHao);
    m_rceAmount->setValue(r.amount);
    m_cePrice->setValue(r.price);
    // The stored amount stands even where it was changed by hand.
    m_ceTotalPrice->setValue(r.totalPrice);
    selectPickItem(r.addGoodA, m_cbbAddgoodA);
    m_rceAddAmountA->setValue(r.addAmountA);
    selectPickItem(r.addGoodB, m_cbbAddgoodB);
    m_rceAddAmountB->setValue(r.addAmountB);
    m_edtPostcode->setText(r.postcode);
    m_edtXSshang->setText(r.XSshang);
    m_ceShoukuan->setValue(r.shoukuan);
    m_ceERfukuan->setValue(r.ERfukuan);
    m_ceHTweikuan->setValue(r.HTweikuan);
    m_dtpBuyDate->setDate(r.buyDate.isValid() ? r.buyDate : today);
    selectPickItem(r.setupDept, m_cbbSetupDept);
    m_dtpSetupDate->setStoredDate(r.setupDate, today);
    m_dtpsetupDate1->setStoredDate(r.setupDate1, today);
    m_edtZXemp->setText(r.ZXemp);
    m_edtZXphone->setText(r.ZXphone);
    m_edtKPcode->setText(r.KPcode);
    selectPickItem(r.Maker, m_cbbMaker);
    m_edtKDcode->setText(r.KDcode);
    selectPickItem(r.YQSGemp, m_cbbYQSGemp);
    selectPickItem(r.ERSGemp, m_cbbERSGemp);
    selectPickItem(r.SQTSemp, m_cbbSQTSemp);
    selectPickItem(r.ZJemp, m_cbbZJemp);
    selectPickItem(r.XMjingLi, m_cbbXMjingLi);
    m_dtpYQdate->setStoredDate(r.YQdate, today);
    m_dtpEQdate->setStoredDate(r.EQdate, today);
    m_dtpTSdate->setStoredDate(r.TSdate, today);
    m_memo1->setPlainText(r.memo1);
    QLineEdit* zf[5] = {m_edtZF1, m_edtZF2, m_edtZF3, m_edtZF4, m_edtZF5};
    NumberEdit* sz[3] = {m_rceSZ1, m_rceSZ2, m_rceSZ3};
    DatePicker* rq[3] = {m_dtpRQ1, m_dtpRQ2, m_dtpRQ3};
    for (int i = 0; i < 5; ++i)
        zf[i]->setText(r.ZF[i]);
    for (int i = 0; i < 3; ++i) {
        sz[i]->setValue(r.SZ[i]);
        rq[i]->setStoredDate(r.RQ[i], today);
    }
    m_cbWH->setChecked(r.WH);
    m_pnlWH->setVisible(r.WH);
    m_rceWHdate->setValue(r.WH ? r.WHdate : 0);
    m_dtpWHbeginDate->setStoredDate(r.WH ? r.WHbeginDate : QDate(), today);
    m_dtpWHendDate->setStoredDate(r.WH ? r.WHendDate : QDate(), today);
    m_cbIFshoukuan->setChecked(r.IFshoukuan);
    m_cbUseFlag->setChecked(r.useFlag);
    m_dtpAwokeDate->setStoredDate(r.awokeDate, today);
    m_edtEmpName->setText(r.empName);
    m_areaID = r.areaID;
    m_loading = false;
    recomputeNextMaintenance();
}

ClientRecord ClientEditor::readForm() const
{
    ClientRecord r;
    r.code = m_edtcode->text();
    r.name = m_edtName->text();
    r.buyAddress = m_edtBuyAddress->text();
    r.phone = m_edtphone->text();
    r.handPhone = m_edthandphone->text();
    r.type = m_cbbType->currentText();
    r.JScode = m_edtJScode->text();
    r.xinghao = m_cbbXingHao->currentText();
    r.amount = m_rceAmount->value();
    r.price = m_cePrice->value();
    r.totalPrice = m_ceTotalPrice->value();
    r.addGoodA = m_cbbAddgoodA->currentText();
    r.addAmountA = m_rceAddAmountA->value();
    r.addGoodB = m_cbbAddgoodB->currentText();
    r.addAmountB = m_rceAddAmountB->value();
    r.postcode = m_edtPostcode->text();
    r.XSshang = m_edtXSshang->text();
    r.shoukuan = m_ceShoukuan->value();
    r.ERfukuan = m_ceERfukuan->value();
    r.HTweikuan = m_ceHTweikuan->value();
    r.buyDate = m_dtpBuyDate->date();
    r.setupDept = m_cbbSetupDept->currentText();
    r.setupDate = m_dtpSetupDate->storedDate();
    r.setupDate1 = m_dtpsetupDate1->storedDate();
    r.ZXemp = m_edtZXemp->text();
    r.ZXphone = m_edtZXphone->text();
    r.KPcode = m_edtKPcode->text();
    r.Maker = m_cbbMaker->currentText();
    r.KDcode = m_edtKDcode->text();
    r.YQSGemp = m_cbbYQSGemp->currentText();
    r.ERSGemp = m_cbbERSGemp->currentText();
    r.SQTSemp = m_cbbSQTSemp->currentText();
    r.ZJemp = m_cbbZJemp->currentText();
    r.XMjingLi = m_cbbXMjingLi->currentText();
    r.YQdate = m_dtpYQdate->storedDate();
    r.EQdate = m_dtpEQdate->storedDate();
    r.TSdate = m_dtpTSdate->storedDate();
    r.memo1 = m_memo1->toPlainText();
    r.ZF = {m_edtZF1->text(), m_edtZF2->text(), m_edtZF3->text(), m_edtZF4->text(), m_edtZF5->text()};
    r.SZ = {m_rceSZ1->value(), m_rceSZ2->value(), m_rceSZ3->value()};
    r.RQ = {m_dtpRQ1->storedDate(), m_dtpRQ2->storedDate(), m_dtpRQ3->storedDate()};
    r.WH = m_cbWH->isChecked();
    r.WHdate = wholeDays(m_rceWHdate->value());
    r.WHbeginDate = m_dtpWHbeginDate->date();
    r.WHendDate = m_dtpWHendDate->date();
    r.IFshoukuan = m_cbIFshoukuan->isChecked();
    r.useFlag = m_cbUseFlag->isChecked();
    r.awokeDate = m_dtpAwokeDate->storedDate();
    r.empName = m_edtEmpName->text();
    r.areaID = m_areaID;
    return r;
}

void ClientEditor::setAutoNumberLook()
{
    m_edtcode->setReadOnly(true);
    m_edtcode->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = m_edtcode->palette();
    pal.setColor(QPalette::Base, autoNumberColour);
    m_edtcode->setPalette(pal);
}

bool ClientEditor::setNextCode()
{
    const NextClientCode next = nextClientCodeFor(m_database);
    if (!next.ok) {
        m_database.prompter().showMessage(next.error, MessKind::Error);
        return false;
    }
    m_edtcode->setText(next.code);
    return true;
}

void ClientEditor::save()
{
    const qint64 editId = m_editMode ? m_list.currentClientId() : 0;
    if (m_editMode && editId <= 0) {
        m_database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
        return;
    }
    const ClientRecord record = readForm();
    const ClientSaveResult result = saveClient(m_database, record, editId);
    if (result.codeReplaced)
        m_edtcode->setText(result.code);
    switch (result.outcome) {
    case ClientSaveOutcome::Saved:
        break;
    case ClientSaveOutcome::DuplicateCode:
        m_edtcode->setFocus();
        return;
    case ClientSaveOutcome::ReceiptDeclined:
        m_edtKPcode->setFocus();
        return;
    case ClientSaveOutcome::PhoneDeclined:
        m_edtphone->setFocus();
        return;
    case ClientSaveOutcome::MobileDeclined:
        m_edthandphone->setFocus();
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

    if (m_editMode || !m_keepAdding->isChecked()) {
        accept();
    } else {
        // With numbering off the next code is only a suggestion: codes that do not end in digits
        // simply leave the box empty.
        if (loadFields(false) && !m_database.login().autoNumbering) {
            const NextClientCode next = nextClientCodeFor(m_database);
            if (next.ok)
                m_edtcode->setText(next.code);
        }
        m_edtName->setFocus();
    }
    setEditMode(false);
}

void ClientEditor::navigate(int step)
{
    const int count = m_list.count();
    if (!m_editMode || count <= 0)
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
    loadFields(true);
}

void ClientEditor::pickCode(QComboBox* box, const QString& key, const QString& caption)
{
    pickCodeFor(m_database, key, caption, box);
}

void ClientEditor::recomputeTotal()
{
    if (!m_loading)
        m_ceTotalPrice->setValue(m_rceAmount->value() * m_cePrice->value());
}

void ClientEditor::recomputeNextMaintenance()
{
    if (m_loading)
        return;
    const QDate next = nextMaintenanceDate(
        m_dtpWHbeginDate->date(), wholeDays(m_rceWHdate->value()), m_database.clock().today());
    if (next.isValid() && next != m_dtpWHendDate->date())
        m_dtpWHendDate->setDate(next);
}

bool ClientEditor::handleKey(QObject* watched, QKeyEvent* event)
{
    const EditorKeys keys {m_okButton, m_cancelButton, true,
        [this](QWidget* w) { return w == m_memo1 || m_memo1->isAncestorOf(w); },
        [this] { focusNextChild(); }};
    return keys.handle(watched, event);
}

bool ClientEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Pop-ups (drop-down lists, calendars) keep their own keys.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && handleKey(watched, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ClientEditor::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(this, event))
        QDialog::keyPressEvent(event);
}

void openClientEditor(Database& database, ClientListView& list, int mode)
{
    ClientEditor editor(database, list, list.window());
    placeWindow(&editor, 1);
    editor.openEditor(mode);
}
