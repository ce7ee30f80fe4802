#pragma once

#include "reports/reportdata.h"

#include <QDialog>
#include <QTimer>

class Database;
class QLabel;
class QPushButton;
class ReportPageView;
class TemplateEditor;
class TemplatePalette;
struct TemplateSnippet;

// The template designer: the template's source beside a live preview filled with the window's
// data, a palette of the datasets, fields, variables and the function, save and "恢复默认".
// Prepared by the constructor, run by showReportDesigner.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    // The pause after the last key before the preview is filled and laid out again.
    static constexpr int refreshDelayMs = 120;

    ReportDesigner(Database& database, const QString& templateName, const ReportInputs& inputs,
        QWidget* parent = nullptr);
    ~ReportDesigner() override;

    QString templateName() const { return m_templateName; }
    // The source as it stands in the editor.
    QString source() const;
    // The source differs from what the template file holds (or, before the first save of a
    // built-in default, from that default).
    bool isModified() const;

    // Writes the source to the template file; a failure is told and keeps the old file.
    bool save();
    // Asks, then puts the built-in default back into the file and shows it.
    void restoreDefault();
    // The print preview of the source as it stands.
    void showPreview();
    // Fills the source and lays it out now (typing does this after a short pause).
    void refreshPreview();

    // Closing (关闭, Esc, the window's close button) asks first when the source was changed.
    void reject() override;

private:
    void buildWindow();
    QWidget* buildButtons();
    void loadTemplate();
    void showSource(const QString& source, bool fromFile);
    void insertSnippet(const TemplateSnippet& snippet);
    void showError(const QString& text, int line);
    bool confirmLeaving();

    Database& m_database;
    QString m_templateName;
    ReportInputs m_inputs;
    QString m_home;
    QString m_savedSource;
    QTimer m_refreshTimer;

    TemplatePalette* m_palette = nullptr;
    TemplateEditor* m_editor = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_pagesLabel = nullptr;
    ReportPageView* m_pageView = nullptr;
    QLabel* m_statusLabel = nullptr;
};
