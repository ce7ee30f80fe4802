/*
 * Two input boxes shared by the editors. NumberEdit holds a double rounded to its decimals; it
 * shows the value bare while focused and through its display format otherwise, and signals each
 * change of the value. DatePicker is a date edit that also takes whole dates typed in other
 * layouts. It shows impossible dates in red, restores the previous date when the box is left, and
 * can carry a tick box in its left margin, where no tick means no date.
 */
#include "ui/shared/inputboxes.h"

#include "core/formats.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QStringBuilder>
#include <QStyle>
#include <QToolTip>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------------
// NumberEdit

NumberEdit::NumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The pattern allows an optional minus, digits and at most one point, each part possibly
    // empty. This lets "", "-" and "." pass while a number is being typed.
    setValidator(new QRegularExpressionValidator(QRegularExpression(u"^-?[0-9]*\\.?[0-9]*$"_s), this));
    connect(this, &QLineEdit::textEdited, this, &NumberEdit::typed);
    showValue();
}

double NumberEdit::rounded(double value) const
{
    // NaN and infinity become 0. A negative decimal count means the value is not rounded.
    if (!std::isfinite(value))
        return 0;
    if (m_decimals < 0)
        return value;
    const double scale = std::pow(10.0, m_decimals);
    // With 2 decimals, 3.14159 becomes round(314.159) / 100 = 3.14.
    return std::round(value * scale) / scale;
}

void NumberEdit::setValue(double value)
{
    const double v = rounded(value);
    // The text is refreshed either way, but valueChanged fires only when the rounded value
    // actually differs.
    const bool changed = v != m_value;
    m_value = v;
    showValue();
    if (changed)
        Q_EMIT valueChanged(m_value);
}

void NumberEdit::setDisplayFormat(const QString& format)
{
    m_format = format;
    showValue();
}

void NumberEdit::typed(const QString& text)
{
    QString plain = text;
    // Currency sign, grouping commas and spaces are stripped before parsing. Text that still
    // fails, such as "-" alone, counts as 0.
    plain.remove(u'￥').remove(u',').remove(u' ');
    bool ok = false;
    double v = plain.toDouble(&ok);
    v = ok ? rounded(v) : 0;
    // The typed text stays as it is and only m_value follows it, so digits are not reformatted
    // under the cursor.
    if (v != m_value) {
        m_value = v;
        Q_EMIT valueChanged(m_value);
    }
}

void NumberEdit::showValue()
{
    // While focused, the value is formatted with an empty format string so it can be edited.
    // Otherwise it uses m_format.
    setText(hasFocus() ? formatNumber(m_value, u"") : formatNumber(m_value, m_format));
}

void NumberEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    showValue();
    // Selecting everything on entry makes typing replace the whole value.
    selectAll();
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    showValue();
}

// ---------------------------------------------------------------------------------------------------
// DatePicker

DatePicker::DatePicker(bool withCheckBox, QWidget* parent)
    : QDateEdit(parent)
{
    setDisplayFormat(u"yyyy-MM-dd"_s);
    setCalendarPopup(true);
    // A date typed in counts when the operator finishes it (Enter, Tab, leaving the box): a part of
    // it ("2025-02-3" on the way to "2025-02-30") never becomes the date.
    setKeyboardTracking(false);
    setMinimumWidth(130);
    connect(lineEdit(), &QLineEdit::textChanged, this, &DatePicker::showChecked);
    // A refused date is put back with the line edit's signals blocked.
    connect(this, &QAbstractSpinBox::editingFinished, this, &DatePicker::showChecked);
    if (!withCheckBox)
        return;
    m_check = new QCheckBox(this);
    m_check->setFocusPolicy(Qt::NoFocus);
    m_check->setCursor(Qt::ArrowCursor);
    m_check->resize(m_check->sizeHint());
    // The text is pushed right by the tick box's width plus 2 pixels, so it starts after the box.
    lineEdit()->setTextMargins(m_check->sizeHint().width() + 2, 0, 0, 0);
    setMinimumWidth(130 + m_check->sizeHint().width());
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        showChecked();
        Q_EMIT checkedChanged(on);
    });
    // Changing the date by hand sets it.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        // m_quiet stops the setDate inside setStoredDate from ticking the box.
        if (!m_quiet)
            setChecked(true);
    });
    // Typing sets the date even when it is the one the box already holds.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_quiet)
            setChecked(true);
    });
    showChecked();
}

QValidator::State DatePicker::validate(QString& input, int& pos) const
{
    if (parseTypedDate(input).isValid())
        return QValidator::Acceptable;
    // An impossible whole date stays as typed (in red) until the box is left.
    if (looksLikeWholeDate(input))
        return QValidator::Intermediate;
    QString edited = input;
    int at = pos;
    const QValidator::State state = QDateEdit::validate(edited, at);
    if (state == QValidator::Acceptable) {
        input = edited;
        pos = at;
        return state;
    }
    // The beginning of a whole date typed over the selection.
    static const QRegularExpression typing(
        u"^\\d{0,8}$|^\\d{4}(?:[-/.]\\d{0,2}(?:[-/.]\\d{0,2})?|年\\d{0,2}(?:月\\d{0,2}日?)?)$"_s);
    if (typing.match(input.trimmed()).hasMatch())
        return QValidator::Intermediate;
    return state;
}

void DatePicker::fixup(QString& input) const
{
    if (looksLikeWholeDate(input) && !parseTypedDate(input).isValid()) {
        QToolTip::showText(mapToGlobal(QPoint(0, height())),
            u"日期“%1”不存在，已保留原来的日期。"_s.arg(input.trimmed()), const_cast<DatePicker*>(this));
        // The previous date comes back as text. The tooltip shows the operator what was refused.
        input = textFromDateTime(dateTime());
        return;
    }
    QDateEdit::fixup(input);
}

QDateTime DatePicker::dateTimeFromText(const QString& text) const
{
    const QDate typed = parseTypedDate(text);
    // A date that parseTypedDate accepts takes precedence and is set at midnight. Anything else
    // goes to QDateEdit's own parsing.
    return typed.isValid() ? QDateTime(typed, QTime(0, 0)) : QDateEdit::dateTimeFromText(text);
}

bool DatePicker::hasCheckBox() const
{
    return m_check != nullptr;
}

bool DatePicker::isChecked() const
{
    // Without a tick box, the date always counts.
    return !m_check || m_check->isChecked();
}

void DatePicker::setChecked(bool checked)
{
    if (m_check)
        m_check->setChecked(checked);
}

void DatePicker::setStoredDate(const QDate& stored, const QDate& today)
{
    m_quiet = true;
    const bool none = isNoDate(stored);
    // A stored "no date" shows today's date with the tick cleared. storedDate then gives a null
    // QDate until the tick is set.
    setDate(none ? today : stored);
    setChecked(!none);
    m_quiet = false;
}

QDate DatePicker::storedDate() const
{
    return isChecked() ? date() : QDate();
}

void DatePicker::showChecked()
{
    // Without the tick there is no date: the text is not shown at all, so nobody reads one.
    const QString text = lineEdit()->text();
    QColor colour = palette().color(QPalette::Active, QPalette::Text);
    // An unticked box is transparent even when its text is an impossible date, so red shows only
    // when the box is ticked.
    if (!isChecked())
        colour = Qt::transparent;
    else if (looksLikeWholeDate(text) && !parseTypedDate(text).isValid())
        colour = Qt::red;
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::Text, colour);
    lineEdit()->setPalette(pal);
}

void DatePicker::resizeEvent(QResizeEvent* event)
{
    QDateEdit::resizeEvent(event);
    if (m_check)
        m_check->move(4, (height() - m_check->height()) / 2);
}
