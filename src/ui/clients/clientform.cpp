/*
 * Builds the customer form and moves a ClientRecord in and out of it. The constructor creates
 * every box, lays them out in two labelled grids plus tabbed memo, custom-field and reminder
 * pages, and ties each dictionary button to its pick box. fill writes a record into the boxes with
 * m_loading set, so the computed total does not overwrite the stored one, and keeps the loaded
 * maintenance values. read gathers the boxes back and uses those kept values unless the
 * maintenance panel was edited. The editor calls fillPickLists and applyShowSettings before fill,
 * so the lists hold their items when fill selects from them.
 */
#include "ui/clients/clientform.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "ui/clients/codepickdialog.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"
#include "ui/shared/maintenancepanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringBuilder>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Sets the object name and hands the same widget back, so creation and naming fit in one
// expression.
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
    // Editable without insertion: the operator may type a value that is not in the list, read back
    // through currentText, and Enter does not add it to the items.
    auto* box = named(new QComboBox, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setProperty("imeChinese", true);
    // Sized for eight characters of content, whatever the longest item.
    box->setMinimumContentsLength(8);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QToolButton* pickButton(const QString& name, const QString& hint)
{
    auto* button = named(new QToolButton, name);
    button->setText(u"..."_s);
    button->setToolTip(hint);
    // The button takes no focus, so Tab moves from box to box without stopping on it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

NumberEdit* numberEdit(const QString& name, int decimals)
{
    auto* edit = named(new NumberEdit, name);
    edit->setDecimals(decimals);
    return edit;
}

// withCheckBox gives the picker a tick, so a date can be left unset, as the purchase-date comment
// below describes.
DatePicker* datePicker(const QString& name, bool withCheckBox)
{
    return named(new DatePicker(withCheckBox), name);
}

struct Cell {
    QString label;
    QWidget* field;
    // Left null where a field has no dictionary button; cellGrid then leaves that grid column
    // empty.
    QToolButton* button = nullptr;
};

// Label, box and dictionary button, row by row over `columns` groups of three grid columns. The labels
// share one width so that the blocks line up.
QGridLayout* cellGrid(const QList<Cell>& cells, int columns, int labelWidth)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // Cells are placed in list order, left to right and then down.
    for (int i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        // Each cell takes three grid columns; with 3 groups, cell 4 lands in row 1, with its label
        // at column 3, box at 4 and button at 5.
        const int row = i / columns;
        const int col = (i % columns) * 3;
        auto* label = new QLabel(c.label);
        label->setBuddy(c.field);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(labelWidth);
        // Raises but never lowers a box's minimum width, to at least 170.
        c.field->setMinimumWidth(qMax(c.field->minimumWidth(), 170));
        grid->addWidget(label, row, col);
        grid->addWidget(c.field, row, col + 1);
        if (c.button)
            grid->addWidget(c.button, row, col + 2);
    }
    for (int g = 0; g < columns; ++g) {
        // Only the box columns stretch; the button columns keep 22 pixels even in rows without a
        // button, so boxes placed under one another end at the same edge.
        grid->setColumnStretch(g * 3 + 1, 1);
        grid->setColumnMinimumWidth(g * 3 + 2, 22);
    }
    return grid;
}

} // namespace

ClientForm::ClientForm(Database& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
{
    // Fields come first because both grids and the dictionary list refer to them.
    createClientFields();
    // The longest caption sets the shared label width, plus a small margin.
    const int labelWidth = fontMetrics().horizontalAdvance(u"装修联系人电话："_s) + 6;
    QGroupBox* clientBox = buildClientBox(labelWidth);
    QGroupBox* workBox = buildWorkBox(labelWidth);
    // The memo, custom fields and reminder panel are created while the pages are built.
    m_pcPages = buildPages();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(clientBox);
    layout->addWidget(workBox);
    layout->addWidget(m_pcPages);

    // A change of quantity or price recomputes the total, except while fill is loading.
    connect(m_rceAmount, &NumberEdit::valueChanged, this, &ClientForm::recomputeTotal);
    connect(m_cePrice, &NumberEdit::valueChanged, this, &ClientForm::recomputeTotal);
    // Key and caption are copied into the lambda; the box pointer is the one the dictionary list
    // paired with this button.
    for (const Dictionary& d : dictionaries()) {
        QComboBox* box = d.box;
        connect(d.button, &QToolButton::clicked, this,
            [this, box, key = d.key, caption = d.caption] { pickCodeFor(m_database, key, caption, box); });
    }
    limitToColumnWidths(this, u"t_client");
}

void ClientForm::createClientFields()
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
    // The two later payments keep this fixed money format; applyShowSettings sets the other
    // amounts but not these two.
    m_ceERfukuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    m_ceHTweikuan = numberEdit(u"ceHTweikuan"_s, 4);
    m_ceHTweikuan->setDisplayFormat(u"￥,0.00##;-￥,0.00##"_s);
    // With a tick of its own: a customer without a purchase date keeps none until one is set.
    m_dtpBuyDate = datePicker(u"dtpBuyDate"_s, true);
    m_cbbSetupDept = pickBox(u"cbbSetupDept"_s);
    m_sbSetupDept = pickButton(u"sbSetupDept"_s, QString());
    m_dtpSetupDate = datePicker(u"dtpSetupDate"_s, true);
    m_dtpsetupDate1 = datePicker(u"dtpsetupDate1"_s, true);
    m_edtZXemp = chineseEdit(u"edtZXemp"_s);
    m_edtZXphone = chineseEdit(u"edtZXphone"_s);
    m_edtKPcode = chineseEdit(u"edtKPcode"_s);
    m_cbbMaker = pickBox(u"cbbMaker"_s);
    m_sbMaker = pickButton(u"sbMaker"_s, QString());
    m_edtKDcode = chineseEdit(u"edtKDcode"_s);
    m_cbIFshoukuan = named(new QCheckBox(u"收款否"_s), u"cbIFshoukuan"_s);
    m_cbUseFlag = named(new QCheckBox(u"使用否"_s), u"cbUseFlag"_s);
}

QGroupBox* ClientForm::buildClientBox(int labelWidth)
{
    // The two payment flags share the last row of the customer block.
    auto* flags = new QWidget;
    auto* flagsRow = new QHBoxLayout(flags);
    flagsRow->setContentsMargins(0, 0, 0, 0);
    flagsRow->addWidget(m_cbIFshoukuan);
    flagsRow->addWidget(m_cbUseFlag);
    flagsRow->addStretch();

    // Thirty cells in three groups fill ten rows; the flags widget, cell 29, takes the third group
    // of the last row under an empty label.
    auto* box = new QGroupBox(u"客户资料"_s);
    box->setLayout(cellGrid(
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
    return box;
}

QGroupBox* ClientForm::buildWorkBox(int labelWidth)
{
    // These boxes are made here rather than in createClientFields; dictionaries reads them, so the
    // work block must be built before any dictionary is used.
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
    m_dtpYQdate = datePicker(u"dtpYQdate"_s, true);
    m_dtpEQdate = datePicker(u"dtpEQdate"_s, true);
    m_dtpTSdate = datePicker(u"dtpTSdate"_s, true);

    auto* box = new QGroupBox(u"施工信息"_s);
    // Eight cells leave the third group of the last row empty.
    box->setLayout(cellGrid(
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
    return box;
}

QTabWidget* ClientForm::buildPages()
{
    auto* pages = named(new QTabWidget, u"pcPages"_s);
    m_memo1 = named(new QPlainTextEdit, u"memo1"_s);
    m_memo1->setProperty("imeChinese", true);
    // Tab leaves the memo instead of being typed into it.
    m_memo1->setTabChangesFocus(true);
    pages->addTab(m_memo1, u" 备注信息 "_s);
    pages->addTab(buildCustomPage(), u" 自定义项 "_s);
    pages->addTab(buildRemindPage(), u" 定期提醒 "_s);
    pages->setFixedHeight(150);
    return pages;
}

QWidget* ClientForm::buildCustomPage()
{
    // The first three texts take Chinese, the last two do not.
    for (int i = 0; i < 5; ++i) {
        // edtZF1 to edtZF5: the object names count from 1 while the arrays count from 0.
        const QString name = u"edtZF%1"_s.arg(i + 1);
        m_edtZF[i] = i < 3 ? chineseEdit(name) : named(new QLineEdit, name);
    }
    for (int i = 0; i < 3; ++i) {
        m_rceSZ[i] = numberEdit(u"rceSZ%1"_s.arg(i + 1), -1);
        m_dtpRQ[i] = datePicker(u"dtpRQ%1"_s.arg(i + 1), true);
    }
    QWidget* const fields[11] = {m_edtZF[0], m_edtZF[1], m_edtZF[2], m_edtZF[3], m_edtZF[4], m_rceSZ[0],
        m_rceSZ[1], m_rceSZ[2], m_dtpRQ[0], m_dtpRQ[1], m_dtpRQ[2]};
    const char16_t* const names[11]
        = {u"ZF1", u"ZF2", u"ZF3", u"ZF4", u"ZF5", u"SZ1", u"SZ2", u"SZ3", u"RQ1", u"RQ2", u"RQ3"};
    const char16_t* const captions[11]
        = {u"字符项一：", u"字符项二：", u"字符项三：", u"字符项四：", u"字符项五：", u"数值项一：",
            u"数值项二：", u"数值项三：", u"日期项一：", u"日期项二：", u"日期项三："};
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // Three cells per row, two grid columns each: cell 10 lands in row 3, with its label at column
    // 2 and its field at column 3.
    for (int i = 0; i < 11; ++i) {
        // Each label starts with a built-in caption; applyShowSettings can rename it from the
        // login's custom values.
        m_customLabels[i]
            = named(new QLabel(QString::fromUtf16(captions[i])), u"lbl"_s % QString::fromUtf16(names[i]));
        m_customLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_customLabels[i]->setBuddy(fields[i]);
        grid->addWidget(m_customLabels[i], i / 3, (i % 3) * 2);
        grid->addWidget(fields[i], i / 3, (i % 3) * 2 + 1);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c * 2 + 1, 1);
    return page;
}

QWidget* ClientForm::buildRemindPage()
{
    MaintenancePanel::Setup setup;
    setup.panelName = u"pnlWH"_s;
    setup.nextDate = nextMaintenanceDate;
    setup.recomputeTypedNextDate = true;
    setup.checkBoxGap = 16;
    setup.fieldGap = 16;
    // The panel gets nextMaintenanceDate as its rule for the next date and reads today from the
    // database clock.
    m_maintenance = new MaintenancePanel(m_database.clock(), setup);
    // The reminder date is loaded and written back but never shown.
    auto* awokeLabel = new QLabel(u"用户提醒："_s);
    m_dtpAwokeDate = datePicker(u"dtpAwokeDate"_s, true);
    awokeLabel->hide();
    m_dtpAwokeDate->hide();

    // Dark red text under the panel for a stored due date that differs from the computed one; fill
    // writes it.
    m_lblStoredDue = named(new QLabel, u"lblStoredDue"_s);
    m_lblStoredDue->setStyleSheet(u"color: #b22222;"_s);
    // Once the operator changes the maintenance, the date shown is the one stored.
    connect(m_maintenance, &MaintenancePanel::edited, m_lblStoredDue,
        [this] { m_lblStoredDue->setVisible(!m_maintenance->isEdited()); });

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(m_maintenance, 1, Qt::AlignTop);
    row->addWidget(awokeLabel);
    row->addWidget(m_dtpAwokeDate);
    column->addLayout(row);
    column->addWidget(m_lblStoredDue);
    column->addStretch(1);
    return page;
}

// Eleven pairs, each the button that opens a dictionary and the pick box handed to it; both gift
// boxes share the addgood key, so they pick from the same dictionary.
QList<ClientForm::Dictionary> ClientForm::dictionaries() const
{
    return {
        {m_sbType, m_cbbType, u"type"_s, u"类别资料"_s},
        {m_sbXingHao, m_cbbXingHao, u"xinghao"_s, u"型号资料"_s},
        {m_sbAddGoodA, m_cbbAddgoodA, u"addgood"_s, u"赠品资料"_s},
        {m_sbAddGoodB, m_cbbAddgoodB, u"addgood"_s, u"赠品资料"_s},
        {m_sbSetupDept, m_cbbSetupDept, u"setupdept"_s, u"安装部资料"_s},
        {m_sbMaker, m_cbbMaker, u"maker"_s, u"业务员资料"_s},
        {m_sbYQSGemp, m_cbbYQSGemp, u"YQSGemp"_s, u"一期施工人员资料"_s},
        {m_sbERSGemp, m_cbbERSGemp, u"ERSGemp"_s, u"二期施工人员资料"_s},
        {m_sbSQTSemp, m_cbbSQTSemp, u"SQTSemp"_s, u"三期调试人员资料"_s},
        {m_sbZJemp, m_cbbZJemp, u"ZJemp"_s, u"质检人员资料"_s},
        {m_sbXMjingLi, m_cbbXMjingLi, u"XMjingLi"_s, u"项目经理资料"_s},
    };
}

void ClientForm::fillPickLists()
{
    // One statement serves every dictionary; only the key parameter changes.
    for (const Dictionary& d : dictionaries())
        fillPickList(m_database, pickListStatement(), {{u"key"_s, d.key}}, d.box);
}

// Formats come from the display state and are applied on every prepare, so a changed setting shows
// the next time the editor opens.
void ClientForm::applyShowSettings()
{
    const QStringList& custom = m_database.login().customValues;
    // Up to eleven captions are replaced, fewer when the login holds fewer values; the rest keep
    // their built-in text.
    for (int i = 0; i < 11 && i < custom.size(); ++i)
        m_customLabels[i]->setText(custom[i] % u"："_s);
    const DisplayState& display = m_database.display();
    m_cePrice->setDisplayFormat(display.priceFormat);
    m_rceAmount->setDisplayFormat(display.amountFormat);
    m_rceAddAmountA->setDisplayFormat(display.amountFormat);
    m_rceAddAmountB->setDisplayFormat(display.amountFormat);
    // Total and first payment follow the money format; the quantities share the amount format.
    m_ceTotalPrice->setDisplayFormat(display.moneyFormat);
    m_ceShoukuan->setDisplayFormat(display.moneyFormat);
}

void ClientForm::fill(const ClientRecord& r)
{
    // today is read once, so every date in one fill agrees.
    const QDate today = m_database.clock().today();
    // m_loading keeps recomputeTotal quiet while quantity and price are set; otherwise it would
    // overwrite the stored total.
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
    m_dtpBuyDate->setStoredDate(r.buyDate, today);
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
    for (int i = 0; i < 5; ++i)
        m_edtZF[i]->setText(r.ZF[i]);
    for (int i = 0; i < 3; ++i) {
        m_rceSZ[i]->setValue(r.SZ[i]);
        m_dtpRQ[i]->setStoredDate(r.RQ[i], today);
    }
    // The loaded maintenance values are kept apart from the panel, because read writes them back
    // unchanged unless the panel was edited.
    m_loadedWH = r.WH;
    m_loadedWHdate = r.WHdate;
    m_loadedWHbeginDate = r.WHbeginDate;
    m_loadedWHendDate = r.WHendDate;
    // Without a contract the panel shows no period and today's date.
    auto shown = [&](const QDate& date) { return r.WH && !isNoDate(date) ? date : today; };
    // For example, a contract with no stored begin date shows today there; with no contract both
    // dates are today and the period is 0.
    m_maintenance->setValues(r.WH, r.WH ? r.WHdate : 0, shown(r.WHbeginDate), shown(r.WHendDate));
    m_cbIFshoukuan->setChecked(r.IFshoukuan);
    m_cbUseFlag->setChecked(r.useFlag);
    // Loaded into the hidden picker so that read can give it back.
    m_dtpAwokeDate->setStoredDate(r.awokeDate, today);
    // A long text shows from its beginning, as it was typed.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setCursorPosition(0);
    m_loading = false;
    // The form shows where the cycle would lead from today; the stored due date stays until the
    // operator changes the maintenance (read()).
    m_maintenance->recompute();
    // The note appears only for a contract whose stored due date is set and differs from the one
    // the panel has just computed from today; otherwise the label is shown with empty text.
    const bool differs = r.WH && !isNoDate(r.WHendDate) && r.WHendDate != m_maintenance->nextDate();
    // Reset to visible on every fill, because an edit made to the previous customer may have
    // hidden it.
    m_lblStoredDue->setVisible(true);
    m_lblStoredDue->setText(differs
            ? u"业务提醒中的到期日期：%1。只改其他资料时保存不会改动它；到期的维护请在“业务提醒”中处理。"_s
                  .arg(r.WHendDate.toString(u"yyyy-MM-dd"_s))
            : QString());
}

ClientRecord ClientForm::read() const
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
    r.buyDate = m_dtpBuyDate->storedDate();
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
    // ZF, SZ and RQ are filled in array order, index 0 from the box whose name ends in 1.
    r.ZF = {
        m_edtZF[0]->text(), m_edtZF[1]->text(), m_edtZF[2]->text(), m_edtZF[3]->text(), m_edtZF[4]->text()};
    r.SZ = {m_rceSZ[0]->value(), m_rceSZ[1]->value(), m_rceSZ[2]->value()};
    r.RQ = {m_dtpRQ[0]->storedDate(), m_dtpRQ[1]->storedDate(), m_dtpRQ[2]->storedDate()};
    // Once the panel reports an edit, its four values replace the loaded ones.
    if (m_maintenance->isEdited()) {
        r.WH = m_maintenance->isChecked();
        r.WHdate = m_maintenance->periodDays();
        r.WHbeginDate = m_maintenance->firstDate();
        r.WHendDate = m_maintenance->nextDate();
    } else {
        // An unrelated change (a telephone number) must not move a due date: a customer due today
        // or overdue stays in the reminders until someone deals with it.
        r.WH = m_loadedWH;
        r.WHdate = m_loadedWHdate;
        r.WHbeginDate = m_loadedWHbeginDate;
        r.WHendDate = m_loadedWHendDate;
    }
    r.IFshoukuan = m_cbIFshoukuan->isChecked();
    r.useFlag = m_cbUseFlag->isChecked();
    // Read back from the hidden picker, so the reminder date travels through the form unseen.
    r.awokeDate = m_dtpAwokeDate->storedDate();
    return r;
}

void ClientForm::recomputeTotal()
{
    // For example, quantity 3 and price 2.5 give a total of 7.5; the total stays editable, and a
    // later change of either input overwrites a hand-typed total.
    if (!m_loading)
        m_ceTotalPrice->setValue(m_rceAmount->value() * m_cePrice->value());
}
