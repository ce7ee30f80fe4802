#include "ui/shared/inputboxes.h"

#include "core/formats.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QStringBuilder>
#include <QStyle>
#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------------------------------
// NumberEdit

NumberEdit::NumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(QRegularExpression(u"^-?[0-9]*\\.?[0-9]*$"_s), this));
    connect(this, &QLineEdit::textEdited, this, &NumberEdit::typed);
    showValue();
}

double NumberEdit::rounded(double value) const
{
    if (!std::isfinite(value))
        return 0;
    if (m_decimals < 0)
        return value;
    const double scale = std::pow(10.0, m_decimals);
    return std::round(value * scale) / scale;
}

void NumberEdit::setValue(double value)
{
    const double v = rounded(value);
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
    plain.remove(u'￥').remove(u',').remove(u' ');
    bool ok = false;
    double v = plain.toDouble(&ok);
    v = ok ? rounded(v) : 0;
    if (v != m_value) {
        m_value = v;
        Q_EMIT valueChanged(m_value);
    }
}

void NumberEdit::showValue()
{
    setText(hasFocus() ? formatNumber(m_value, u"") : formatNumber(m_value, m_format));
}

void NumberEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    showValue();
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
    setMinimumWidth(130);
    if (!withCheckBox)
        return;
    m_check = new QCheckBox(this);
    m_check->setFocusPolicy(Qt::NoFocus);
    m_check->setCursor(Qt::ArrowCursor);
    m_check->resize(m_check->sizeHint());
    lineEdit()->setTextMargins(m_check->sizeHint().width() + 2, 0, 0, 0);
    setMinimumWidth(130 + m_check->sizeHint().width());
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        showChecked();
        Q_EMIT checkedChanged(on);
    });
    // Changing the date by hand sets it.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_quiet)
            setChecked(true);
    });
    showChecked();
}

bool DatePicker::hasCheckBox() const
{
    return m_check != nullptr;
}

bool DatePicker::isChecked() const
{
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
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::Text,
        isChecked() ? palette().color(QPalette::Active, QPalette::Text)
                    : palette().color(QPalette::Disabled, QPalette::Text));
    lineEdit()->setPalette(pal);
}

void DatePicker::resizeEvent(QResizeEvent* event)
{
    QDateEdit::resizeEvent(event);
    if (m_check)
        m_check->move(4, (height() - m_check->height()) / 2);
}
