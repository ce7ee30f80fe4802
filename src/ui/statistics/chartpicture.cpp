/*
 * Turns a chart view into a picture to save or print. chartImage renders the view on white at
 * double pixel density. saveChartPicture writes SVG or PNG by the file's extension through a
 * QSaveFile, so a failed write leaves an existing file as it was. The printout functions place the
 * image under the title of a grid's printout, and the printout is then painted in a print preview.
 */
#include "ui/statistics/chartpicture.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"

#include <QBuffer>
#include <QChartView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace Qt::StringLiterals;

QImage chartImage(QChartView& view)
{
    // At least 320×240 logical; a 300×500 view renders at 320×500 logical, 640×1000 pixels.
    const QSize size = view.size().expandedTo(QSize(320, 240));
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    // With a device pixel ratio of 2, rendering in logical coordinates fills the doubled image.
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter, QRectF(QPointF(0, 0), size), view.rect());
    painter.end();
    return image;
}

bool saveChartPicture(QChartView& view, const QString& path, QString* error)
{
    QSaveFile file(path);
    // error must point to a string: every failure writes its reason there.
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Any other extension, or none, is written as PNG.
    if (path.endsWith(u".svg"_s, Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(view.size());
        svg.setViewBox(view.rect());
        svg.setTitle(view.chart() ? view.chart()->title() : QString());
        QPainter painter;
        if (!painter.begin(&svg)) {
            *error = u"无法生成 SVG 图片"_s;
            file.cancelWriting();
            return false;
        }
        view.render(&painter, QRectF(view.rect()), view.rect());
        painter.end();
    } else if (!chartImage(view).save(&file, "PNG")) {
        *error = u"无法生成 PNG 图片"_s;
        file.cancelWriting();
        return false;
    }
    // Only commit replaces the target file; every earlier failure calls cancelWriting so the
    // partial output is thrown away.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

GridPrintout buildChartPrintout(Database& database, DataGrid& grid, const QString& title, const QImage& chart)
{
    GridPrintout out = buildGridPrintout(database, grid, title, 1, QString(), u"date"_s);
    QTextDocument& doc = *out.document;
    const QUrl url(u"chart://picture.png"_s);
    doc.addResource(QTextDocument::ImageResource, url, chart);
    // The title is the second block; the picture goes beneath it, centred, as wide as most of a page.
    const QTextBlock titleBlock = doc.findBlockByNumber(1);
    // Without a second block the picture goes after the first one.
    QTextCursor cursor(titleBlock.isValid() ? titleBlock : doc.begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    QTextImageFormat picture;
    picture.setName(url.toString());
    const QSizeF logical = chart.deviceIndependentSize();
    const qreal width = 640;
    picture.setWidth(width);
    // The height keeps the picture's aspect ratio: a 640×480 logical chart gives 640×480; a
    // picture with no width falls back to 640×384.
    picture.setHeight(logical.width() > 0 ? width * logical.height() / logical.width() : width * 0.6);
    cursor.insertImage(picture);
    return out;
}

void printChartWithList(Database& database, DataGrid& grid, const QString& title, QChartView& view)
{
    const GridPrintout printout = buildChartPrintout(database, grid, title, chartImage(view));
    QPrinter printer(QPrinter::HighResolution);
    printer.setColorMode(QPrinter::Color);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setDocName(title);
    // Parented to the view, so the preview opens over the chart's window.
    QPrintPreviewDialog dialog(&printer, &view);
    dialog.setObjectName(u"ChartPrintPreview"_s);
    dialog.setWindowTitle(u"打印预览"_s);
    // The lambda holds printout by reference, which lives only while this function runs, so the
    // preview has to end inside execDialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&printout](QPrinter* target) { printout.paint(*target); });
    database.prompter().execDialog(dialog);
    view.update(); // drawn again after the preview, as the chart shows it
}
