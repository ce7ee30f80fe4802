#pragma once

#include "reports/reportdata.h"

#include <QString>

// Fills a template with its inputs. A template is HTML with Mustache tags:
//
//   {{sCurKHname}} {{memoDate}} {{printDate}} {{Memo1}}      the variables and named texts
//   {{#frxMain.rows}} ... {{F_name}} {{rowNo}} ... {{/frxMain.rows}}   a section per row
//   {{#frxMain.current}} ... {{/frxMain.current}}   the row selected in the window (else the first)
//   {{frxDM.count}}  {{frxDM.sum.F_money}}          count and sums of a dataset
//   {{#frxDM.groups.F_type}} {{key}} {{count}} {{sum.F_money}} {{#rows}}..{{/rows}} {{/frxDM.groups.F_type}}
//   {{#frxMain.chunks.14}} {{#rows}}..{{/rows}} {{^last}}..{{/last}} {{/frxMain.chunks.14}}
//                                                   rows in runs of N (labels, a sheet per page);
//                                                   a run offers chunks.M for the other sizes used
//   {{#MoneyMinToBig}}{{F_money}}{{/MoneyMinToBig}} the amount in Chinese capital numerals
//   <!--page-header--> ... <!--/page-header-->      drawn on top of every page, with {{page}} and
//   <!--page-footer--> ... <!--/page-footer-->      {{pages}} ("第 {{page}} 页 / 共 {{pages}} 页")
//   <meta name="page" content="size=A4; orientation=portrait; margins=10mm">
//   style="page-break-before: always"               a new page
//
// Values are HTML-escaped ({{{F_name}}} leaves a value as it is). Dates print as yyyy-MM-dd (blank
// for no date), fractional numbers with two decimals. Partials and anything that would read a file
// are not available to templates.

struct ReportError {
    QString message; // in Chinese, for the operator
    int line = 0; // line of the template where the fault is, 0 when unknown
};

struct RenderedReport {
    QString bodyHtml;
    QString headerHtml; // empty for no page header; {{page}}/{{pages}} are filled when painting
    QString footerHtml;
    QString pageSetup; // the content of the page meta tag, empty for the default (A4, 10 mm)
};

// Renders the template; gives false with the fault when the template cannot be read.
bool renderReport(
    const QString& source, const ReportInputs& inputs, RenderedReport& report, ReportError* error = nullptr);
// Whether the template reads the rows of a dataset (rows, groups, chunks, count or sums) rather than
// only its current row: a window then hands over its whole list, else the current row alone. A
// dataset used as a section of its own ({{#frxMain}}) counts as read in full.
bool templateUsesRows(const QString& source, const QString& datasetName);
// Fills the page numbers of a rendered page header or footer.
QString fillPageNumbers(const QString& html, int page, int pages);
