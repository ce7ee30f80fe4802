#include "ui/maintenance/folderchooserdialog.h"

#include "core/prompts.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
bool isInside(const QString& path, const QString& folder)
{
    if (folder == QDir::rootPath())
        return path.startsWith(folder);
    return path == folder || path.startsWith(folder + u'/');
}
} // namespace

FolderChooserDialog::FolderChooserDialog(const QString& initial, QWidget* parent)
    : QDialog(parent)
    , m_initial(initial)
    , m_places(new QComboBox(this))
    , m_tree(new QTreeView(this))
    , m_model(new QFileSystemModel(this))
    , m_path(new QLabel(this))
{
    setObjectName(u"DlgSelectPath"_s);
    setWindowTitle(u"选择文件路径"_s);

    m_places->setObjectName(u"cbbPlace"_s);
    for (const QFileInfo& root : QDir::drives())
        m_places->addItem(QDir::toNativeSeparators(root.absoluteFilePath()), root.absoluteFilePath());
    const QString home = QDir::homePath();
    if (m_places->findData(home) < 0)
        m_places->addItem(u"主文件夹 (%1)"_s.arg(QDir::toNativeSeparators(home)), home);

    // Hidden folders too: the program's own home folder usually lies under one.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
    m_model->setReadOnly(true);
    m_model->setRootPath(QDir::rootPath());
    m_tree->setObjectName(u"treeFolders"_s);
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);

    m_path->setObjectName(u"lblPath"_s);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* placeRow = new QFormLayout;
    placeRow->addRow(u"位置："_s, m_places);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(placeRow);
    layout->addWidget(m_tree, 1);
    layout->addWidget(new QLabel(u"路径名："_s, this));
    layout->addWidget(m_path);
    layout->addWidget(okCancelButtons(this, u"btnOK"_s, u"btnCancel"_s));
    resize(360, 420);

    connect(m_places, &QComboBox::activated, this, &FolderChooserDialog::placeChosen);
    // Folders are read in the background: the selected one comes into view once its parents are read.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (!m_wanted.isEmpty() && isInside(m_wanted, loaded))
            showCurrent();
    });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The operator moved on: a folder read later no longer moves the tree.
        if (selectedPath() != QDir::toNativeSeparators(m_wanted))
            m_wanted.clear();
        showSelected();
    });

    // The tree opens on the initial folder when there is one, otherwise on the working folder.
    const QFileInfo start(initial.trimmed());
    selectFolder(
        !initial.trimmed().isEmpty() && start.isDir() ? start.absoluteFilePath() : QDir::currentPath());
}

void FolderChooserDialog::placeChosen(int index)
{
    selectFolder(m_places->itemData(index).toString());
    m_tree->expand(m_tree->currentIndex());
}

void FolderChooserDialog::selectFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The place shown is the most specific one that holds the folder.
    int best = 0;
    for (int i = 0; i < m_places->count(); ++i) {
        const QString place = m_places->itemData(i).toString();
        if (isInside(clean, place) && place.size() >= m_places->itemData(best).toString().size())
            best = i;
    }
    m_places->setCurrentIndex(best);
    m_wanted = clean;
    // The model reads in the background only the folders it is asked to watch.
    m_model->setRootPath(clean);
    showCurrent();
    showSelected();
}

void FolderChooserDialog::showCurrent()
{
    const QModelIndex wanted = m_model->index(m_wanted);
    for (QModelIndex parent = wanted.parent(); parent.isValid(); parent = parent.parent()) {
        if (m_model->canFetchMore(parent))
            m_model->fetchMore(parent); // the wanted folder's neighbours as well
        m_tree->expand(parent);
    }
    m_tree->setCurrentIndex(wanted);
    m_tree->scrollTo(wanted);
}

void FolderChooserDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A hidden tree has no size to scroll in: scroll again once it is laid out.
    QTimer::singleShot(0, this, [this] {
        if (!m_wanted.isEmpty())
            showCurrent();
    });
}

QString FolderChooserDialog::selectedPath() const
{
    const QModelIndex index = m_tree->currentIndex();
    return index.isValid() ? QDir::toNativeSeparators(m_model->filePath(index)) : QString();
}

void FolderChooserDialog::showSelected()
{
    m_path->setText(selectedPath());
}

QString FolderChooserDialog::chosenPath() const
{
    if (result() != QDialog::Accepted)
        return m_initial;
    const QString selected = selectedPath().trimmed();
    return selected.isEmpty() ? m_initial : selected;
}

QString FolderChooserDialog::selectPath(Prompter& prompter, const QString& initial, QWidget* parent)
{
    FolderChooserDialog dialog(initial, parent);
    prompter.execDialog(dialog);
    return dialog.chosenPath();
}
