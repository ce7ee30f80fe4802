#include "ui/maintenance/backupprogress.h"

#include <QProgressDialog>
#include <algorithm>

using namespace Qt::StringLiterals;

BackupProgressDialog::BackupProgressDialog(const QString& label, QWidget* parent)
    : m_dialog(new QProgressDialog(label, u"取消"_s, 0, 1000, parent))
{
    m_dialog->setObjectName(u"dlgProgress"_s);
    m_dialog->setWindowTitle(label);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(1000);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

BackupProgressDialog::~BackupProgressDialog()
{
    delete m_dialog;
}

BackupProgress BackupProgressDialog::callback()
{
    return [this](qint64 done, qint64 total) { return step(done, total); };
}

bool BackupProgressDialog::step(qint64 done, qint64 total)
{
    if (!m_dialog)
        return false;
    // Totals of millions of rows do not fit the bar's int range: it runs in thousandths.
    const int value = total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    // With a window-modal dialog, setValue lets the events through, the 取消 button's click included.
    if (value != m_dialog->value())
        m_dialog->setValue(value);
    if (m_observer)
        m_observer(*m_dialog);
    return !m_dialog->wasCanceled();
}
