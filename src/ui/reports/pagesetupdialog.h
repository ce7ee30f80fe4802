#pragma once

#include <QDialog>
#include <QPageLayout>

class QComboBox;
class QDoubleSpinBox;

// Paper, orientation and margins of a report. The preview offers it where the desktop has no
// printer of its own to set the page up with (Qt's page set-up works on installed printers only),
// so a report can still be laid out for its PDF or pictures.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PageSetupDialog(const QPageLayout& layout, QWidget* parent = nullptr);
    ~PageSetupDialog() override;

    // The layout as chosen, in millimetres.
    QPageLayout pageLayout() const;

private:
    QDoubleSpinBox* marginBox(const QString& name, qreal value);

    QList<QPageSize> m_sizes; // in the order of the paper box
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_bottom = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_right = nullptr;
};
