#pragma once

#include "core/clientlist.h"

#include <QWidget>
#include <functional>
#include <optional>

class DataGrid;
class NameListLoader;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class SqlPagedModel;
class Database;

// The upper part of the main window: the search bar, the category panel and the customer grid.
class ClientListView : public QWidget
{
    Q_OBJECT
public:
    explicit ClientListView(Database& database, QWidget* parent = nullptr);

    // What the window does when it is shown: search items, layout, captions and formats, category
    // list of the first kind (which fills the list).
    void prepareShow();

    // Runs the list again from the search bar, the switches and the category.
    void refreshClientList();
    // Shows "全部" and all customers of the current search at once; the category names of the kind
    // (0–7) follow when they have been read (categoriesLoaded).
    void loadCategoryList(int kind);
    // True while the category names asked for last are still being read.
    bool categoriesPending() const;
    // Runs the current statement again (the advanced one when in force), with the category names
    // read again (a new name appears, a name without customers goes).
    void refresh();
    // After a change of operator: the advanced search is released, the search fields are those the
    // new operator may use, and the list runs again under the new login.
    void operatorChanged();
    // Applies the display formats and the custom captions to the grid's columns.
    void applyClientColumnCaptions();

    // The advanced search dialog: gives a statement, or nothing when cancelled. Until it is set
    // the toggle says the function is not finished.
    using QueryDialog = std::function<std::optional<SqlStatement>()>;
    void setQueryDialog(QueryDialog dialog) { m_queryDialog = std::move(dialog); }
    bool advancedSearchActive() const;

    DataGrid* grid() const { return m_grid; }
    SqlPagedModel* model() const { return m_model; }
    // The rows listed; while the count runs, the rows of the first page.
    int count() const;
    // What the status bar shows of the count: the count, or while it runs "约 N 条" with the count of
    // the same list before it ran again, or that it is counting.
    QString countText() const;
    // The current customer's key, or -1 when the list is empty.
    qint64 currentClientId() const;
    QVariant currentValue(const QString& field) const;

    // A short note for the operator about the list (e.g. a saved customer the search hides).
    void showHint(const QString& text) { Q_EMIT hintRequested(text); }

Q_SIGNALS:
    void countChanged(int count);
    // The category names asked for last have arrived (or failed, which was reported).
    void categoriesLoaded();
    void hintRequested(const QString& text);
    void listReopened();

private:
    QHBoxLayout* buildSearchBar();
    void buildCategoryPanel();
    void buildGrid();
    void bindActions();
    void fillSearchFields();
    // Asks for the names of a category kind; showCategoryNames receives them.
    void requestCategoryNames(int kind);
    // Fills the names in below "全部", keeping the chosen one; when it is gone, "全部" is chosen and
    // the list runs again.
    void showCategoryNames(const QStringList& names);
    void showAdvancedActive(bool active);
    void openStatement(const SqlStatement& statement);
    void advancedToggled(bool down);
    void categoryClicked();
    ClientListFilter currentFilter() const;

    Database& m_database;
    QComboBox* m_searchField;
    QLineEdit* m_searchText;
    QPushButton* m_findButton;
    QCheckBox* m_includeStopped;
    QCheckBox* m_includePaid;
    QToolButton* m_advancedSearch;
    QToolButton* m_categoryToggle;
    QWidget* m_categoryPanel;
    QTableWidget* m_categoryList;
    QComboBox* m_categoryKind;
    QPushButton* m_refreshCategories;
    NameListLoader* m_categoryNames = nullptr;
    DataGrid* m_grid;
    SqlPagedModel* m_model;
    QTimer* m_searchDelay;
    QueryDialog m_queryDialog;
    SqlStatement m_current;
    bool m_loadingCategories = false;
};
