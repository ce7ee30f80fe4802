#pragma once

#include <QDialog>

class Prompter;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

// "选择文件路径": a folder picker. A list of starting places (the file system's root and the home
// folder) stands where other systems list drive letters; below it the folder tree of the place
// chosen, and the path of the folder selected under "路径名：".
class FolderChooserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FolderChooserDialog(const QString& initial, QWidget* parent = nullptr);

    // The folder the dialog gives: after 确定 the selected folder's path, trimmed (the initial text
    // when nothing is selected); otherwise the initial text.
    QString chosenPath() const;
    // Selects a folder in the tree (switching the starting place when needed), as a click would.
    void selectFolder(const QString& path);
    QString selectedPath() const;

    // Runs the dialog through the prompter and gives the chosen folder, the initial text on 取消.
    static QString selectPath(Prompter& prompter, const QString& initial, QWidget* parent = nullptr);

private:
    void placeChosen(int index);
    void showSelected();

    QString m_initial;
    QComboBox* m_places;
    QTreeView* m_tree;
    QFileSystemModel* m_model;
    QLabel* m_path;
};
