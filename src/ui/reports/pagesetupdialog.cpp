/*
 * Builds a form of paper, orientation and four margins from a given QPageLayout, and pageLayout
 * turns the widgets back into a new layout. The paper box is filled from m_sizes in the same
 * order: seven standard sizes, plus the template's own paper when none of them matches. So the
 * box's index is also the index into m_sizes. Margins are read and written in millimetres.
 */
#include "ui/reports/pagesetupdialog.h"

#include "ui/shared/forms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The widest margin offered: even an envelope keeps a printable middle.
constexpr qreal maxMargin = 50;

// Item text of the paper box is the size's name with its width and height in millimetres to four
// significant digits, so A4 shows 210 × 297.
QString paperText(const QPageSize& size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return u"%1（%2 × %3 毫米）"_s.arg(size.name()).arg(mm.width(), 0, 'g', 4).arg(mm.height(), 0, 'g', 4);
}

} // namespace

PageSetupDialog::PageSetupDialog(const QPageLayout& layout, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"PageSetupDialog"_s);
    setWindowTitle(u"页面设置"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_sizes = {QPageSize(QPageSize::A3), QPageSize(QPageSize::A4), QPageSize(QPageSize::A5),
        QPageSize(QPageSize::B5), QPageSize(QPageSize::Letter), QPageSize(QPageSize::EnvelopeDL),
        QPageSize(QPageSize::EnvelopeC5)};
    // Stays -1 until a listed size matches the template's paper by isEquivalentTo, which compares
    // the sizes rather than their ids.
    int current = -1;
    for (int i = 0; i < m_sizes.size(); ++i) {
        if (m_sizes.at(i).isEquivalentTo(layout.pageSize()))
            current = i;
    }
    if (current < 0) { // the template's own paper stays on offer
        m_sizes << layout.pageSize();
        current = int(m_sizes.size()) - 1;
    }
    m_paper = new QComboBox(this);
    m_paper->setObjectName(u"cbbPaper"_s);
    for (const QPageSize& size : std::as_const(m_sizes))
        m_paper->addItem(paperText(size));
    m_paper->setCurrentIndex(current);

    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(u"cbbOrientation"_s);
    m_orientation->addItems({u"纵向"_s, u"横向"_s});
    // Index 0 is 纵向 and 1 is 横向. Any orientation but landscape starts as portrait, and pageLayout
    // reads index 1 back the same way.
    m_orientation->setCurrentIndex(layout.orientation() == QPageLayout::Landscape ? 1 : 0);

    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    auto* marginGroup = new QGroupBox(u"页边距（毫米）"_s, this);
    auto* marginGrid = new QGridLayout(marginGroup);
    const QList<std::tuple<QString, QString, QDoubleSpinBox**, qreal>> boxes {
        {u"上："_s, u"edtTop"_s, &m_top, margins.top()},
        {u"下："_s, u"edtBottom"_s, &m_bottom, margins.bottom()},
        {u"左："_s, u"edtLeft"_s, &m_left, margins.left()},
        {u"右："_s, u"edtRight"_s, &m_right, margins.right()},
    };
    for (int i = 0; i < boxes.size(); ++i) {
        const auto& [label, name, box, value] = boxes.at(i);
        *box = marginBox(name, value);
        // Two boxes to a row: i/2 picks the row and (i%2)*2 the label's column, so 上 and 下 share
        // row 0, 左 and 右 row 1, each box right of its label.
        marginGrid->addWidget(new QLabel(label, marginGroup), i / 2, (i % 2) * 2);
        marginGrid->addWidget(*box, i / 2, (i % 2) * 2 + 1);
    }

    auto* form = new QFormLayout;
    form->addRow(u"纸张："_s, m_paper);
    form->addRow(u"方向："_s, m_orientation);
    auto* buttons = okCancelButtons(this, u"btnOk"_s, u"btnCancel"_s);

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(form);
    layoutBox->addWidget(marginGroup);
    layoutBox->addWidget(buttons);
}

PageSetupDialog::~PageSetupDialog() = default;

QDoubleSpinBox* PageSetupDialog::marginBox(const QString& name, qreal value)
{
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(name);
    box->setDecimals(1);
    // The spin box clamps values outside 0–50, so a template's 55 mm margin comes back from
    // pageLayout as 50.
    box->setRange(0, maxMargin);
    box->setValue(value);
    return box;
}

QPageLayout PageSetupDialog::pageLayout() const
{
    // With no selection (-1) the lookup falls back to A4.
    const QPageSize size = m_sizes.value(m_paper->currentIndex(), QPageSize(QPageSize::A4));
    const auto orientation
        = m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Built with zero margins and zero minimum margins, then given the boxes' millimetres;
    // QMarginsF takes left, top, right, bottom in that order.
    QPageLayout layout(size, orientation, QMarginsF(), QPageLayout::Millimeter);
    layout.setMargins(QMarginsF(m_left->value(), m_top->value(), m_right->value(), m_bottom->value()));
    return layout;
}
