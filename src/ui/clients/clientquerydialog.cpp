/*
 * Collects the conditions for a customer search and turns them into one parameterised select on
 * t_client, without running it. QueryDateEdit pairs a date picker with its own tick box that
 * switches the picker on and off. The constructor builds the boxes, layouts and buttons in a fixed
 * order: statement() and the Enter handling both read m_texts, which buildTextGrid fills.
 * buildQuery calls prepare() to fill the pick lists and set the dates, then runs the dialog. Only
 * on 查询 does it read the boxes through statement(). Enter moves focus on as Tab does, except in
 * the memo and in an open pick list.
 */
#include "ui/clients/clientquerydialog.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "ui/shared/forms.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringBuilder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QueryDateEdit::QueryDateEdit(QWidget* parent)
    : QWidget(parent)
    , m_check(new QCheckBox(this))
    , m_date(new QDateEdit(this))
{
    m_check->setObjectName(u"check"_s);
    m_date->setObjectName(u"date"_s);
    m_date->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_date->setCalendarPopup(true);
    m_date->setMinimumWidth(110);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_date, 1);
    // Focus given to the whole widget, by Tab or by a label's buddy, lands in the date editor
    // rather than on the tick box.
    setFocusProxy(m_date);
    connect(m_check, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
    // toggled does not fire for the starting state, so the editor's enabled state is set once here
    // to match the box.
    m_date->setEnabled(m_check->isChecked());
}

bool QueryDateEdit::isChecked() const
{
    return m_check->isChecked();
}

void QueryDateEdit::setChecked(bool checked)
{
    m_check->setChecked(checked);
    // Also when the caller blocks the box's signals while it sets up a window.
    m_date->setEnabled(checked);
}

QDate QueryDateEdit::date() const
{
    return m_date->date();
}

void QueryDateEdit::setDate(const QDate& date)
{
    m_date->setDate(date);
}

namespace
{

QLineEdit* lineBox(QWidget* parent, const QString& name, bool chinese)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // A dynamic property on the box, holding whether it takes Chinese text; nothing in this file
    // reads it back.
    box->setProperty("imeChinese", chinese);
    return box;
}

QComboBox* pickBox(QWidget* parent, const QString& name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    // A pick list offers the dictionary's values; a typed fragment searches as well.
    box->setEditable(true);
    // Typed text is never added to the list, yet currentText() still returns it, so statement()
    // searches on whatever the operator typed.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setProperty("imeChinese", true);
    return box;
}

QGroupBox* radioGroup(QWidget* parent, const QString& name, const QStringList& items, QButtonGroup*& buttons)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    // The button group belongs to the group box and is returned through the reference, since
    // QGroupBox itself does not report which radio button is checked.
    buttons = new QButtonGroup(group);
    auto* layout = new QVBoxLayout(group);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], group);
        item->setObjectName(name % u"Item"_s % QString::number(i));
        // Each button's id is its position in items, so checkedId() gives 0, 1 or 2 for the
        // three-item groups below.
        buttons->addButton(item, i);
        layout->addWidget(item);
    }
    // Item 1 starts checked, so a fresh dialog filters on the second choice of each group, not on
    // 全部.
    buttons->button(1)->setChecked(true);
    return group;
}

} // namespace

ClientQueryDialog::ClientQueryDialog(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"ClientQueryDialog"_s);
    setWindowTitle(u"客户查询对话框"_s);

    // The order matters: the grid needs the boxes created first, and filterEnterKeys needs m_texts
    // and m_dateRows, which the grid and the date rows fill.
    createTextBoxes();
    QGridLayout* texts = buildTextGrid();
    QHBoxLayout* groups = buildStateGroups();
    QGridLayout* dates = buildDateRows();
    QHBoxLayout* buttons = buildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(groups);
    layout->addLayout(dates);
    layout->addLayout(buttons);

    filterEnterKeys();
}

void ClientQueryDialog::createTextBoxes()
{
    // Created in the order of their conditions, which is also the order Enter and Tab move through.
    edtName = lineBox(this, u"edtName"_s, true);
    edtCode = lineBox(this, u"edtCode"_s, false);
    edtBuyAddress = lineBox(this, u"edtBuyAddress"_s, true);
    edtphone = lineBox(this, u"edtphone"_s, false);
    edthandphone = lineBox(this, u"edthandphone"_s, false);
    cbbType = pickBox(this, u"cbbType"_s);
    edtJScode = lineBox(this, u"edtJScode"_s, false);
    cbbXingHao = pickBox(this, u"cbbXingHao"_s);
    edtXSshang = lineBox(this, u"edtXSshang"_s, true);
    cbbSetupDept = pickBox(this, u"cbbSetupDept"_s);
    edtArea = lineBox(this, u"edtArea"_s, false);
    edtKPcode = lineBox(this, u"edtKPcode"_s, false);
    cbbMaker = pickBox(this, u"cbbMaker"_s);
    edtKDcode = lineBox(this, u"edtKDcode"_s, true);
    cbbYQSGemp = pickBox(this, u"cbbYQSGemp"_s);
    cbbERSGemp = pickBox(this, u"cbbERSGemp"_s);
    cbbSQTSemp = pickBox(this, u"cbbSQTSemp"_s);
    cbbZJemp = pickBox(this, u"cbbZJemp"_s);
    cbbXMjingLi = pickBox(this, u"cbbXMjingLi"_s);
    Mem = new QPlainTextEdit(this);
    Mem->setObjectName(u"Mem"_s);
    Mem->setProperty("imeChinese", true);
    // Tab leaves the memo rather than inserting a tab; Enter is not filtered for the memo, so it
    // still starts a new line.
    Mem->setTabChangesFocus(true);
    // Tall enough for three lines of text plus 12 pixels for the frame and margins.
    Mem->setFixedHeight(Mem->fontMetrics().lineSpacing() * 3 + 12);
}

QGridLayout* ClientQueryDialog::buildTextGrid()
{
    struct Caption {
        QWidget* box;
        QString label;
        QString field;
    };
    // The box labelled "装修联系电话" searches F_area, the imported customers' address.
    const QList<Caption> captions {
        {edtName, u"用户名称："_s, u"F_name"_s},
        {edtCode, u"合同编号："_s, u"F_code"_s},
        {edtBuyAddress, u"地    址："_s, u"F_buyAddress"_s},
        {edtphone, u"固定电话："_s, u"F_phone"_s},
        {edthandphone, u"手    机："_s, u"F_HandPhone"_s},
        {cbbType, u"类    型："_s, u"F_type"_s},
        {edtJScode, u"机身编码："_s, u"F_JScode"_s},
        {cbbXingHao, u"主机型号："_s, u"F_xinghao"_s},
        {edtXSshang, u"销 售 商："_s, u"F_XSshang"_s},
        {cbbSetupDept, u"技术支持："_s, u"F_setupDept"_s},
        {edtArea, u"装修联系电话"_s, u"F_area"_s},
        {edtKPcode, u"票 据 号："_s, u"F_KPcode"_s},
        {cbbMaker, u"业 务 员："_s, u"F_Maker"_s},
        {edtKDcode, u"施工项目："_s, u"F_kdcode"_s},
        {cbbYQSGemp, u"一期施工人员："_s, u"F_YQSGemp"_s},
        {cbbERSGemp, u"二期施工人员："_s, u"F_ERSGemp"_s},
        {cbbSQTSemp, u"三期调试人员："_s, u"F_SQTSemp"_s},
        {cbbZJemp, u"质检人员："_s, u"F_ZJemp"_s},
        {cbbXMjingLi, u"项目经理："_s, u"F_XMjingLi"_s},
        {Mem, u"备注信息："_s, u"F_memo1"_s},
    };
    // Column 2 stays empty as a gap at least 12 pixels wide between the left and right pairs of
    // label and box.
    auto* texts = new QGridLayout;
    texts->setHorizontalSpacing(6);
    texts->setColumnMinimumWidth(2, 12);
    const int half = 10; // the first ten conditions on the left, the rest on the right
    for (int i = 0; i < captions.size(); ++i) {
        const Caption& c = captions[i];
        // m_texts takes the captions' order, which is the order statement() appends conditions and
        // numbers its t parameters.
        m_texts << TextCondition {c.box, c.field};
        auto* label = new QLabel(c.label, this);
        label->setBuddy(c.box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The memo goes on a row of its own, row 10 under both halves, spanning columns 1 to 4,
        // with its label kept at the top.
        if (c.box == Mem) {
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            texts->addWidget(label, half, 0);
            texts->addWidget(Mem, half, 1, 1, 4);
            continue;
        }
        // For example, edtArea is at i = 10, so it goes to row 0, with its label in column 3 and
        // its box in column 4; edtName at i = 0 goes to row 0, columns 0 and 1.
        const int column = i < half ? 0 : 3;
        texts->addWidget(label, i % half, column);
        texts->addWidget(c.box, i % half, column + 1);
        c.box->setMinimumWidth(160);
    }
    return texts;
}

QHBoxLayout* ClientQueryDialog::buildStateGroups()
{
    RadioGroup1 = radioGroup(this, u"RadioGroup1"_s, {u"全    部"_s, u"正在使用"_s, u"不再使用"_s}, m_group1);
    RadioGroup2 = radioGroup(this, u"RadioGroup2"_s, {u"全    部"_s, u"未收款"_s, u"已收款"_s}, m_group2);
    auto* groups = new QHBoxLayout;
    groups->addWidget(RadioGroup1);
    groups->addWidget(RadioGroup2);
    return groups;
}

QGridLayout* ClientQueryDialog::buildDateRows()
{
    struct DateCaption {
        QString name;
        QString label;
        QString field;
    };
    const QList<DateCaption> dateCaptions {
        {u"CheckBox1"_s, u"购买日期：自"_s, u"F_buyDate"_s},
        {u"CheckBox2"_s, u"交底    时间：自"_s, u"F_setupDate"_s},
        {u"CheckBox3"_s, u"一期进场时间：自"_s, u"F_setupDate1"_s},
        {u"CheckBox4"_s, u"一期完工日期："_s, u"F_YQdate"_s},
        {u"CheckBox5"_s, u"二期完工日期："_s, u"F_EQdate"_s},
        {u"CheckBox6"_s, u"调试日期：自"_s, u"F_TSdate"_s},
    };
    auto* dates = new QGridLayout;
    dates->setHorizontalSpacing(6);
    for (int i = 0; i < dateCaptions.size(); ++i) {
        const DateCaption& c = dateCaptions[i];
        DateRow row {new QCheckBox(c.label, this), new QueryDateEdit(this), new QueryDateEdit(this), c.field};
        row.check->setObjectName(c.name);
        row.from->setObjectName(u"dtpFrom"_s % QString::number(i + 1));
        row.to->setObjectName(u"dtpTo"_s % QString::number(i + 1));
        // The from and to pickers stay off until the row's check box is ticked. Each picker's own
        // tick box still decides inside it, because Qt keeps a child that was disabled on its own
        // off even when its parent is enabled again.
        row.from->setEnabled(false);
        row.to->setEnabled(false);
        connect(row.check, &QCheckBox::toggled, row.from, &QWidget::setEnabled);
        connect(row.check, &QCheckBox::toggled, row.to, &QWidget::setEnabled);
        dates->addWidget(row.check, i, 0);
        dates->addWidget(row.from, i, 1);
        dates->addWidget(new QLabel(u"至"_s, this), i, 2);
        dates->addWidget(row.to, i, 3);
        m_dateRows << row;
    }
    // These aliases depend on dateCaptions having exactly six rows, indexes 0 to 5.
    CheckBox1 = m_dateRows[0].check;
    CheckBox2 = m_dateRows[1].check;
    CheckBox3 = m_dateRows[2].check;
    CheckBox4 = m_dateRows[3].check;
    CheckBox5 = m_dateRows[4].check;
    CheckBox6 = m_dateRows[5].check;
    return dates;
}

QHBoxLayout* ClientQueryDialog::buildButtons()
{
    Button1 = new QPushButton(u"查询(&P)"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button2 = new QPushButton(u"关闭(&C)"_s, this);
    Button2->setObjectName(u"Button2"_s);
    // 查询 accepts and 关闭 rejects; buildQuery tells the two apart only by the dialog's result.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    return buttons;
}

void ClientQueryDialog::filterEnterKeys()
{
    // Enter moves on as Tab does in every box but the memo.
    for (const TextCondition& c : std::as_const(m_texts)) {
        if (c.box == Mem)
            continue;
        c.box->installEventFilter(this);
        // An editable combo's key presses go to its inner line edit, so the filter is installed
        // there as well as on the combo.
        if (auto* combo = qobject_cast<QComboBox*>(c.box); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }
    for (const DateRow& row : std::as_const(m_dateRows)) {
        // The filter goes on the inner date editors, which hold the focus; the pickers' own tick
        // boxes and the row check boxes keep Enter.
        row.from->dateEdit()->installEventFilter(this);
        row.to->dateEdit()->installEventFilter(this);
    }
}

void ClientQueryDialog::prepare()
{
    struct PickList {
        QComboBox* box;
        QString key;
    };
    const QList<PickList> lists {
        {cbbType, u"type"_s},
        {cbbXingHao, u"xinghao"_s},
        {cbbSetupDept, u"setupdept"_s},
        {cbbMaker, u"maker"_s},
        {cbbYQSGemp, u"YQSGemp"_s},
        {cbbERSGemp, u"ERSGemp"_s},
        {cbbSQTSemp, u"SQTSemp"_s},
        {cbbZJemp, u"ZJemp"_s},
        {cbbXMjingLi, u"XMjingLi"_s},
    };
    for (const PickList& l : lists) {
        // Each pick list gets the distinct non-blank F_name values of t_code whose F_type is the
        // list's key, sorted, with the key passed as a bound parameter.
        fillPickList(m_database,
            u"select distinct F_name from t_code where F_name <> '' and F_type = :key order by 1"_s,
            {{u"key"_s, l.key}}, l.box);
    }
    applyImeToControls(this, m_database.display().imeName);

    const QDate today = m_database.clock().today();
    // For example, on the 17th of a month, every from picker shows the 1st of that month and every
    // to picker shows the 17th.
    const QDate monthStart(today.year(), today.month(), 1);
    for (const DateRow& row : std::as_const(m_dateRows)) {
        row.from->setDate(monthStart);
        row.to->setDate(today);
        // Only the pickers' own boxes are ticked; the row check boxes are left as they are, so no
        // date range applies until the operator ticks a row.
        row.from->setChecked(true);
        row.to->setChecked(true);
    }
}

std::optional<SqlStatement> ClientQueryDialog::buildQuery()
{
    prepare();
    // prepare() runs again before each showing, so the pick lists and dates are refreshed each
    // time buildQuery is called.
    if (m_database.prompter().execDialog(*this) != QDialog::Accepted)
        return std::nullopt;
    return statement();
}

QString ClientQueryDialog::textOf(const QWidget* box) const
{
    // The kind of box decides where its text comes from; any other widget counts as empty and adds
    // no condition.
    if (auto* edit = qobject_cast<const QLineEdit*>(box))
        return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(box))
        return combo->currentText();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(box))
        return memo->toPlainText();
    return {};
}

SqlStatement ClientQueryDialog::statement() const
{
    SqlStatement s;
    QStringList where;
    // n counts only the boxes that have text. If only the name and the mobile phone are filled in,
    // their parameters are t0 and t1.
    int n = 0;
    for (const TextCondition& c : m_texts) {
        const QString text = textOf(c.box).trimmed();
        // Text made only of spaces is trimmed to empty and adds no condition.
        if (!text.isEmpty())
            where << m_database.dialect().searchCondition(
                c.field, text, false, u"t"_s % QString::number(n++), s.params);
    }
    auto stateCondition = [&](const QGroupBox* group, const QString& field) {
        const int index = itemIndex(group);
        // Index 0, or -1 when nothing is checked, adds no condition. Index 1 tests the field for
        // false and index 2 tests it for true.
        if (index == 1)
            where << field % u" = false"_s;
        else if (index == 2)
            where << field % u" = true"_s;
    };
    stateCondition(RadioGroup1, u"F_useFlag"_s);
    stateCondition(RadioGroup2, u"F_IFshoukuan"_s);
    // Whole days: the upper bound takes in every time of its day.
    for (int i = 0; i < m_dateRows.size(); ++i) {
        const DateRow& row = m_dateRows[i];
        // A row adds nothing while its check box is unticked, whatever its pickers hold. With it
        // ticked, each picker adds its bound only if its own box is ticked.
        if (!row.check->isChecked())
            continue;
        // Parameter names carry the row's 1-based number, so the third row binds from3 and to3 and
        // never clashes with another row.
        const QString number = QString::number(i + 1);
        if (row.from->isChecked()) {
            where << row.field % u" >= :from"_s % number;
            s.params.insert(u"from"_s % number, row.from->date());
        }
        if (row.to->isChecked()) {
            where << row.field % u" < :to"_s % number;
            // Binding the day after the to date with < keeps every time on the to date itself. A
            // to date of day D binds D + 1, so a value late on day D still matches.
            s.params.insert(u"to"_s % number, row.to->date().addDays(1));
        }
    }
    s.sql = u"select * from t_client"_s;
    // With no condition at all, the statement returns every row of t_client.
    if (!where.isEmpty())
        s.sql += u" where "_s % where.join(u" and "_s);
    return s;
}

int ClientQueryDialog::itemIndex(const QGroupBox* group) const
{
    // Only the two groups built here map to a button group; any other group gives -1.
    const QButtonGroup* buttons = group == RadioGroup1 ? m_group1 : group == RadioGroup2 ? m_group2 : nullptr;
    return buttons ? buttons->checkedId() : -1;
}

void ClientQueryDialog::setItemIndex(QGroupBox* group, int index)
{
    QButtonGroup* buttons = group == RadioGroup1 ? m_group1 : group == RadioGroup2 ? m_group2 : nullptr;
    // An index with no button, such as 3 or -1, leaves the current choice as it is.
    if (buttons && buttons->button(index))
        buttons->button(index)->setChecked(true);
}

bool ClientQueryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which is masked out so that it counts as plain
        // Enter; Enter with Ctrl, Shift or Alt passes through.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A pick list with its list open takes Enter as the choice.
            auto* combo = qobject_cast<QComboBox*>(watched);
            // The filter also sees the combo's inner line edit, whose parent is the combo, so the
            // open-list test covers both.
            if (!combo && watched->parent())
                combo = qobject_cast<QComboBox*>(watched->parent());
            if (!combo || !combo->view()->isVisible()) {
                focusNextChild();
                // Returning true consumes the key, so the default button is not pressed by Enter
                // in a filtered box.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ClientQueryDialog::keyPressEvent(QKeyEvent* event)
{
    // Either the platform's Save shortcut or a plain Ctrl+S runs the query, through the button so
    // that a disabled button blocks it.
    if (event->matches(QKeySequence::Save)
        || (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier)) {
        if (Button1->isEnabled())
            Button1->click();
        return;
    }
    // Escape also goes through 关闭, so it closes by reject only while that button is enabled;
    // Escape with modifiers falls to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Button2->isEnabled())
            Button2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<SqlStatement> runClientQueryDialog(Database& database, QWidget* parent)
{
    // The dialog lives on the stack, and the statement is built from its boxes before it is
    // destroyed on return.
    ClientQueryDialog dlg(database, parent);
    return dlg.buildQuery();
}
