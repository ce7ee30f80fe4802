#pragma once

#include <QDialog>

class Prompter;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

// "选择文件路径": a folder picker. A list of places (the file system's root and the home folder)
// stands where other systems list drive letters: choosing one opens the folder tree below on it.
// The path of the folder selected shows under "路径名：".
class FolderChooserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FolderChooserDialog(const QString& initial, QWidget* parent = nullptr);

    // The folder the dialog gives: after 确定 the selected folder's path, trimmed (the initial text
    // when nothing is selected); otherwise the initial text.
    QString chosenPath() const;
    // Selects a folder in the tree (and the place that holds it), as a click would.
    void selectFolder(const QString& path);
    QString selectedPath() const;

    // Runs the dialog through the prompter and gives the chosen folder, the initial text on 取消.
    static QString selectPath(Prompter& prompter, const QString& initial, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeChosen(int index);
    void showSelected();
    // Selects the wanted folder, opens its parents and scrolls it into view.
    void showCurrent();

    QString m_initial;
    QString m_wanted; // the folder to show once the background reading has found it
    QComboBox* m_places;
    QTreeView* m_tree;
    QFileSystemModel* m_model;
    QLabel* m_path;
};
