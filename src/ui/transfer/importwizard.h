#pragma once

#include "core/clientimport.h"
#include "core/workbook.h"

#include <QDialog>
#include <functional>
#include <memory>

class Database;
class ImportMappingModel;
class ImportPreviewPage;
class ImportSheetModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// "Excel 数据导入": customers from a spreadsheet in four steps — the file, its sheet, which sheet
// column fills which field, and a preview where every row is checked before anything is written.
// The rows the operator lets through are written together or not at all.
class ImportWizard : public QDialog
{
    Q_OBJECT
public:
    explicit ImportWizard(Database& database, QWidget* parent = nullptr);
    ~ImportWizard() override;

    // The page in view: 0 数据准备, 1 源文件, 2 对应字段, 3 结果预览.
    int step() const { return m_step; }
    // "下一步" / "完成" and "上一步".
    void goForward();
    void goBack();
    // The sample template: written when missing, then opened.
    void openSample();
    // Asks for the source file.
    void chooseSourceFile();
    // Whether an import added or updated customers (the caller's list reads them again).
    bool archiveChanged() const { return m_archiveChanged; }

    void reject() override;

    QTabWidget* PageControl1;
    QLineEdit* edtSamplePath;
    QPushButton* Button1; // 打开 the sample
    QLineEdit* edtXlsFileName;
    QPushButton* Button2; // 打开 a source file
    QComboBox* ComboBox1; // the sheets
    QTableView* DBGridEh1; // the sheet's rows
    QLabel* lblNotes; // what the reader noticed, e.g. merged cells
    QTableView* DBGrid2; // the mapping
    ImportPreviewPage* previewPage;
    QPushButton* Button3; // 上一步
    QPushButton* Button4; // 下一步 / 完成
    QPushButton* Button5; // 取  消

Q_SIGNALS:
    // A long read, check or write moved on; the progress dialog "ImportProgress" is open meanwhile.
    void progressed(qint64 done, qint64 total);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* createSourcePage();
    QWidget* createSheetPage();
    QWidget* createMappingPage();
    void showStep(int step);
    bool openSource();
    bool readSheet(const QString& name);
    bool loadMapping();
    bool buildPreview();
    void saveImport();
    void showSummary(const ImportSummary& summary);
    bool confirmDiscardEdits();
    // Runs work with a progress dialog and its 取消; false when cancelled.
    bool withProgress(const QString& text, const std::function<void(const WorkbookProgress&)>& work);

    Database& m_database;
    int m_step = 0;
    std::unique_ptr<Workbook> m_workbook;
    SheetData m_sheet;
    QString m_sheetName; // the sheet read into m_sheet
    bool m_rowsReleased = false; // m_sheet's rows were let go once the preview was built
    ImportSheetModel* m_sheetModel;
    QList<ImportField> m_fields;
    ImportMapping m_proposed; // as proposed when the mapping page was shown
    ImportMapping m_used; // as the preview was built with it
    ImportMappingModel* m_mappingModel;
    std::unique_ptr<ImportPlan> m_plan;
    bool m_archiveChanged = false;
};

// Command 501: runs the wizard modally; true when customers were added or updated.
bool runImportWizard(Database& database, QWidget* parent);
