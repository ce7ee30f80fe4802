/*
 * Small helpers that windows call while they build themselves. They size and centre a window,
 * decide which text controls use the input method, fill drop-downs and category lists through
 * Database::pickListItems, cap text lengths by the schema's column widths, and add the OK/Cancel
 * pair. None of them keeps state between calls. Each works on the widgets it is passed, found by
 * type or by object name.
 */
#include "ui/shared/forms.h"

#include "core/database.h"
#include "schema/tables.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

void placeWindow(QWidget* window, int mode)
{
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1280x800 area at the origin is used.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (mode == 2) {
        // Nine tenths of the area, at least 1024x700, but never more than the area. A 1920x1040
        // area gives 1728x936, and a 1000x700 area gives 1000x700.
        const QSize size(qMin(avail.width(), qMax(1024, avail.width() * 9 / 10)),
            qMin(avail.height(), qMax(700, avail.height() * 9 / 10)));
        window->resize(size);
        window->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    // Mode 1 centres over the active window. Otherwise, or when no window is active, it centres
    // over the first visible main window other than this one. When there is none, it centres on
    // the available area.
    QWidget* over = mode == 1 ? QApplication::activeWindow() : nullptr;
    if (!over) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != window && top->isVisible() && top->inherits("QMainWindow")) {
                over = top;
                break;
            }
        }
    }
    const QRect area = over && over != window ? over->frameGeometry() : avail;
    // A window not sized by hand yet has its layout's size; taking the default size instead would
    // place it off centre once it grows on showing.
    QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    if (mode == 0) // lists and statistics: large enough to show their grid
        size = size.expandedTo(area.size() * 0.85);
    // The cap comes after the growth, so 85% of a main window larger than the screen still fits.
    size = size.boundedTo(avail.size());
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // qMax keeps qBound's upper limit no lower than its lower one. This matters when the window is
    // exactly as wide as the area, because QRect::right is left + width - 1.
    topLeft.setX(qBound(avail.left(), topLeft.x(), qMax(avail.left(), avail.right() - size.width())));
    topLeft.setY(qBound(avail.top(), topLeft.y(), qMax(avail.top(), avail.bottom() - size.height())));
    window->resize(size);
    window->move(topLeft);
}

void applyImeToControls(QWidget* container, const QString& imeName)
{
    if (!container)
        return;
    const QList<QWidget*> children = container->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // Editable combo boxes count as text entry. Fixed ones do not and are skipped entirely.
        const bool textEntry = qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w)
            || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTableView*>(w)
            || (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
        if (!textEntry)
            continue;
        if (w->property("imeChinese").toBool()) {
            w->setAttribute(Qt::WA_InputMethodEnabled, true);
            // The name is only stored as a property here. Nothing in this function switches the
            // input method itself.
            w->setProperty("imeName", imeName);
        } else {
            w->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
    }
}

void enableResultButtons(QWidget* window, bool enabled)
{
    if (!window)
        return;
    // Each name is looked up first as a button. When no button has it, it is looked up as an
    // action. A name found as neither is skipped.
    static const char* const names[]
        = {"tbFirst", "tbPrior", "tbNext", "tbLast", "tbPrint", "tbSet", "tbExpert"};
    for (const char* name : names) {
        const QString n = QString::fromLatin1(name);
        if (auto* b = window->findChild<QAbstractButton*>(n))
            b->setEnabled(enabled);
        else if (auto* a = window->findChild<QAction*>(n))
            a->setEnabled(enabled);
    }
}

void fillPickList(Database& database, const QString& sql, const QVariantMap& params, QComboBox* box)
{
    QStringList items;
    // A null box or a failed query returns before clear(), so the old items and current text
    // remain.
    if (!box || !database.pickListItems(sql, params, items))
        return;
    box->clear();
    box->addItems(items);
}

void fillCodePickList(Database& database, const QString& codeType, QComboBox* box)
{
    // The kind is bound as a parameter. Blank names are already excluded by the statement.
    fillPickList(database, u"select distinct F_name from t_code where (F_name <> '') and F_type = :type"_s,
        {{u"type"_s, codeType}}, box);
}

void selectPickItem(const QString& value, QComboBox* box)
{
    if (!box)
        return;
    const QString wanted = value.trimmed().toLower();
    int found = -1;
    // The loop never breaks, so when several items match, the last one wins.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).trimmed().toLower() == wanted)
            found = i;
    }
    if (found >= 0) {
        box->setCurrentIndex(found);
        return;
    }
    if (box->isEditable()) {
        // Index -1 comes first so that no item's text shows, and the value is then put in as edit
        // text.
        box->setCurrentIndex(-1);
        box->setEditText(value);
    } else {
        // A value no longer in the dictionary is offered as an item of its own.
        box->addItem(value);
        box->setCurrentIndex(box->count() - 1);
    }
}

void loadCategoryRows(Database& database, QTableWidget* list, const QString& caption, const QString& sql,
    const QVariantMap& params, const std::function<void()>& refresh)
{
    list->clearContents();
    list->setRowCount(1);
    list->setItem(0, 0, new QTableWidgetItem(u"0"_s));
    list->setItem(0, 1, new QTableWidgetItem(u"全部"_s));
    list->setCurrentCell(0, 1);
    // refresh runs while 全部 is the only row and is selected, before the query is made.
    if (refresh)
        refresh();
    list->setHorizontalHeaderLabels({QString(), caption});
    QStringList names;
    if (!database.pickListItems(sql, params, names))
        return;
    // Names ["", "A", "B"] give rows 0 全部, 1 A and 2 B, with a row count of 3.
    names.removeFirst(); // the empty first item of a pick list
    list->setRowCount(static_cast<int>(names.size()) + 1);
    for (int i = 0; i < names.size(); ++i) {
        list->setItem(i + 1, 0, new QTableWidgetItem(QString::number(i + 1)));
        list->setItem(i + 1, 1, new QTableWidgetItem(names[i]));
    }
}

void setUpCategoryTable(QTableWidget* list, int numberWidth)
{
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    list->setColumnWidth(0, numberWidth);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void limitToColumnWidths(QWidget* form, QStringView table)
{
    const TableDef* def = findTable(table);
    if (!def)
        return;
    auto widthOf = [def](const QString& objectName) {
        const QStringView name(objectName);
        // Only edt or cbb names map to a column. mid(3) drops the prefix, so edtName looks for
        // F_Name.
        if (!name.startsWith(u"edt") && !name.startsWith(u"cbb"))
            return 0;
        const QString field = u"F_"_s + name.mid(3);
        for (const ColumnDef& c : def->columns) {
            // Only text columns give a limit. A match of another kind, or a width of 0, leaves the
            // box unlimited.
            if (c.kind == ColumnKind::Text && c.name.compare(field, Qt::CaseInsensitive) == 0)
                return c.width;
        }
        return 0;
    };
    for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
        if (const int width = widthOf(box->objectName()); width > 0)
            box->setMaxLength(width);
    }
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        // Only an editable combo has a line edit whose length can be capped.
        if (const int width = widthOf(box->objectName()); width > 0 && box->lineEdit())
            box->lineEdit()->setMaxLength(width);
    }
}

QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName)
{
    // The box is parented to the dialog. Because rejected calls reject virtually, a dialog's own
    // reject override also runs on 取消.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(okName);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(cancelName);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
