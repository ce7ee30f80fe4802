#include "support/scriptedprompter.h"
#include "ui/maintenance/folderchooserdialog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

QPushButton* button(QDialog& dialog, const QString& name)
{
    return dialog.findChild<QPushButton*>(name);
}

TEST(FolderChooserDialog, CancelGivesTheInitialTextAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
    // Whatever was selected meanwhile, and also for a folder that does not exist.
    for (const QString& initial :
        QStringList {u" "_s + dir.path() + u" "_s, u"/no/such/folder"_s, QString()}) {
        SCOPED_TRACE(initial.toStdString());
        ScriptedPrompter prompter;
        prompter.answerDialog([&](QDialog& d) {
            static_cast<FolderChooserDialog&>(d).selectFolder(dir.filePath(u"sub"_s));
            button(d, u"btnCancel"_s)->click();
            return d.result();
        });
        EXPECT_EQ(FolderChooserDialog::selectPath(prompter, initial), initial);
    }
}

TEST(FolderChooserDialog, OpensOnTheInitialFolderAndGivesTheSelectedOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"a/b"_s));
    const QString a = QDir(dir.path()).filePath(u"a"_s);
    FolderChooserDialog dialog(a);
    EXPECT_EQ(dialog.windowTitle(), u"选择文件路径"_s);
    EXPECT_EQ(dialog.selectedPath(), a);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"lblPath"_s)->text(), a);

    // A temporary folder lies outside the home folder: the tree starts at the root.
    EXPECT_EQ(dialog.findChild<QComboBox*>(u"cbbPlace"_s)->currentData().toString(), QDir::rootPath());
    dialog.selectFolder(a + u"/b"_s); // the path label follows the tree
    EXPECT_EQ(dialog.findChild<QLabel*>(u"lblPath"_s)->text(), a + u"/b"_s);
    button(dialog, u"btnOK"_s)->click();
    EXPECT_EQ(dialog.chosenPath(), a + u"/b"_s);

    // Choosing the home folder from the places, by keyboard, opens the tree on it.
    auto* places = dialog.findChild<QComboBox*>(u"cbbPlace"_s);
    QTest::keyClick(places, Qt::Key_Down);
    EXPECT_EQ(places->currentData().toString(), QDir::homePath());
    EXPECT_EQ(dialog.selectedPath(), QDir::homePath());

    // A missing folder opens the tree on the working folder.
    FolderChooserDialog missing(u"/no/such/folder"_s);
    EXPECT_EQ(missing.selectedPath(), QDir::currentPath());
}

} // namespace
