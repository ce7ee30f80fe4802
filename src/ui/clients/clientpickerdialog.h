#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class DataGrid;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class SqlPagedModel;
class Database;

// "工程服务记录选择": the record editors' customer picker. The operator narrows the customers by name,
// serial number, receipt number and one category and confirms a row; the picker then writes the
// customer into the calling editor through the editor's target.
class ClientPickerDialog : public QDialog
{
    Q_OBJECT
public:
    // Sets the editor's customerId, edtCLTcode and edtCLTname.
    using Target = std::function<void(qint64 id, const QString& code, const QString& name)>;

    explicit ClientPickerDialog(Database& database, QWidget* parent = nullptr);

    // Loads the stored grid layout and the first category kind, which lists every customer by code,
    // and starts on the customer currentId when it is listed.
    void prepare(qint64 currentId);
    // Prepares and runs the picker for an editor (kind 1 repair, 2 follow-up, 3 complaint). On
    // "确定" with a customer listed the target receives it and its F_ID is returned; on an empty list
    // 0 is returned and the target is left alone; on "关闭" currentId is returned.
    qint64 pickClient(qint64 currentId, int kind, const Target& target);
    int editorKind() const { return m_editorKind; }

    struct Choice {
        qint64 id = 0; // 0 when the list is empty
        QString code;
        QString name;
    };
    // The customer of the current row, after any search still waiting for the typing to pause.
    Choice currentChoice();

    // Runs the search of the three boxes and the selected category now.
    void runSearch();
    // Fills the category list of a kind (0–4) with "全部" selected and runs the search.
    void loadListKind(int kind);
    // The category kinds: their captions, in the order of cbbListType.
    static QStringList categoryCaptions();

    QLineEdit* edtName;
    QLineEdit* edtJScode;
    QLineEdit* edtKPcode;
    QPushButton* sbFind;
    QToolButton* SpeedButton1; // shows and hides the category panel
    QWidget* pList;
    QTableWidget* vleList;
    QComboBox* cbbListType;
    QPushButton* btnRefreshList;
    DataGrid* grid;
    SqlPagedModel* model;
    QMenu* PopupMenu1;
    QAction* miFieldList; // "显示字段列表"
    QAction* miSaveLayout; // "保存当前设置"
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* buildSearchBar();
    void buildCategoryPanel();
    void buildGrid();
    void bindActions();
    void categoryClicked();

    Database& m_database;
    QTimer* m_searchDelay;
    int m_kind = 0;
    int m_editorKind = 0;
    bool m_loadingCategories = false;
};

// Creates the picker, runs pickClient and destroys it.
qint64 pickClientFor(Database& database, qint64 currentId, int kind, const ClientPickerDialog::Target& target,
    QWidget* parent = nullptr);
