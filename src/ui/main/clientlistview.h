#pragma once

#include "core/clientlist.h"

#include <QWidget>
#include <functional>
#include <optional>

class DBGridEh;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class SqlPagedModel;
class TdmData;

// The upper part of the main window: the search bar, the category panel and the customer grid.
class ClientListView : public QWidget {
    Q_OBJECT
public:
    explicit ClientListView(TdmData& dm, QWidget* parent = nullptr);

    // What the window does when it is shown: search items, layout, captions and formats, category
    // list of the first kind (which fills the list).
    void prepareShow();

    // Runs the list again from the search bar, the switches and the category.
    void RefreshClientList();
    // Fills the category list for a kind (0–7) and shows all customers of the current search.
    void LoadCategoryList(int kind);
    // Runs the current statement again (the advanced one when in force).
    void refresh();
    // Applies the display formats and the custom captions to the grid's columns.
    void ApplyClientColumnCaptions();

    // The advanced search dialog: gives a statement, or nothing when cancelled. Until it is set
    // the toggle says the function is not finished.
    using QueryDialog = std::function<std::optional<SqlStatement>()>;
    void setQueryDialog(QueryDialog dialog) { m_queryDialog = std::move(dialog); }
    bool advancedSearchActive() const;

    DBGridEh* grid() const { return DBGridEh1; }
    SqlPagedModel* model() const { return QryMain; }
    int count() const;
    // The current customer's key, or -1 when the list is empty.
    qint64 currentClientId() const;
    QVariant currentValue(const QString& field) const;

Q_SIGNALS:
    void countChanged(int count);
    void listReopened();

private:
    void openStatement(const SqlStatement& statement);
    void advancedToggled(bool down);
    void categoryClicked();
    ClientListFilter currentFilter() const;

    TdmData& m_dm;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QPushButton* btnFind;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton1;
    QWidget* pList;
    QTableWidget* vleList;
    QComboBox* cbbListType;
    QPushButton* btnRefreshList;
    DBGridEh* DBGridEh1;
    SqlPagedModel* QryMain;
    QTimer* m_searchDelay;
    QueryDialog m_queryDialog;
    SqlStatement m_current;
    bool m_loadingCategories = false;
};
