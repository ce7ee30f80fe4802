#pragma once

#include "reports/reportdata.h"

#include <QTreeWidget>

// A piece of template text the palette offers.
struct TemplateSnippet {
    QString text;
    int cursorAt = -1; // where the cursor goes in text; -1: after it
    int selectLength = 0; // characters selected from cursorAt, a placeholder to type over
    QString fieldOf; // for a field: its dataset and name (see fieldTag)
    QString field;
};

// How a field of a dataset is written at a position of the source: bare ({{F_name}}) inside a
// section of the dataset (its rows, current row, groups or runs), otherwise inside the dataset's
// current-row section so that the tag shows a value wherever it is put.
TemplateSnippet fieldTag(const QString& source, int position, const QString& dataset, const QString& field);

// The designer's palette: each dataset of the inputs with its fields, the variables, the function
// MoneyMinToBig and the building blocks of a template. Double-click or Enter on an entry asks for
// its text to be inserted; on a heading it opens or closes the heading.
class TemplatePalette : public QTreeWidget
{
    Q_OBJECT
public:
    // mainDataset is the dataset the building blocks are written for.
    TemplatePalette(const ReportInputs& inputs, const QString& mainDataset, QWidget* parent = nullptr);

    // The entry's snippet; empty text for a heading.
    static TemplateSnippet snippetOf(const QTreeWidgetItem* item);

Q_SIGNALS:
    void snippetChosen(const TemplateSnippet& snippet);

private:
    void addDatasets(const ReportInputs& inputs);
    void addVariables(const ReportInputs& inputs);
    void addBuildingBlocks(const ReportDataset* main, const QString& mainName);
};
