#pragma once

#include <QDateEdit>
#include <QLineEdit>

class QCheckBox;

// A number box: shows its value in a display format (formatNumber) while it does not have the focus
// and as a plain number while it is edited. Values may be kept to a number of decimals.
class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Emits valueChanged when the (rounded) value differs from the current one.
    void setValue(double value);
    void setDisplayFormat(const QString& format);
    const QString& displayFormat() const { return m_format; }
    // Decimals kept of every value; -1 keeps the value as typed.
    void setDecimals(int decimals) { m_decimals = decimals; }

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double rounded(double value) const;
    void typed(const QString& text);
    void showValue();

    double m_value = 0;
    QString m_format;
    int m_decimals = -1;
};

// A date box ("yyyy-MM-dd", calendar drop-down), optionally with a check box inside it that says
// whether the date is set; without the tick the box shows no date. A date changed by hand ticks the
// check box. Besides editing one part at a time, a whole date may be typed over the selection in
// the usual forms (2025-06-15, 2025/6/15, 2025年6月15日, 20250615); an impossible one is shown in
// red and refused when the box is left, keeping the date it had.
class DatePicker : public QDateEdit
{
    Q_OBJECT
public:
    explicit DatePicker(bool withCheckBox, QWidget* parent = nullptr);

    bool hasCheckBox() const;
    bool isChecked() const;
    void setChecked(bool checked);
    // The no-date rule: a stored date before 1901-08-14 (or none) shows today, unchecked; any other
    // date is shown and checked.
    void setStoredDate(const QDate& stored, const QDate& today);
    // The date to store: the date when checked (or without a check box), otherwise none (null).
    QDate storedDate() const;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;

private:
    void showChecked();

    QCheckBox* m_check = nullptr;
    bool m_quiet = false;
};
