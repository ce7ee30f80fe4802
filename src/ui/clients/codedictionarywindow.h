#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class Database;
class QStatusBar;
class QToolBar;

// "选项设置..": the code dictionary behind every pick list, one page per list key, the list edited
// in place in a grid. Edits stay in the window until 保存 writes them all in one transaction; 取消
// drops them.
class CodeDictionaryWindow : public QDialog
{
    Q_OBJECT
public:
    // Builds the window on the first page with its list open.
    explicit CodeDictionaryWindow(Database& database, QWidget* parent = nullptr);
    ~CodeDictionaryWindow() override;

    struct Page {
        QString key;
        QString caption;
    };
    // The list keys with their page captions, in page order.
    static const QList<Page>& pages();

    QString currentKey() const;
    bool isEditing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* buildToolbar();
    void buildPages();
    void buildGrid();
    QStatusBar* buildStatusBar();
    void bindActions();

    struct Private;
    std::unique_ptr<Private> d;
};

// Command Action104: opens the dictionary window modally and destroys it on return.
void runCodeDictionary(Database& database);
