// quimbrel-reportbench [ROWS] [--pictures FOLDER] [--home FOLDER] [--whole]
//
// Times the report path over a generated archive as the preview takes it: reading a list into a
// dataset, filling a template (Mustache), laying the body out on pages and painting the first page.
// The goals are a list of 10,000 customers or repairs in under 2 s, one customer's detail sheet in
// under 100 ms, and the designer's refresh of a 1,000-row list within 300 ms of the last key (its
// pause after the key included). --whole lays every body out as one text document, as before the
// row by row layout of long tables, for comparison.
// With --pictures it also paints every page of every built-in template at 100 dpi into FOLDER as PNG
// files, to be looked at; run it with a Chinese font, e.g.
//   xvfb-run -a build/bench/quimbrel-reportbench 40 --pictures /tmp/reports
#include "archive.h"
#include "core/formats.h"
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "ui/reports/reportdesigner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

const QString connectionName = u"reportbench"_s;
// Templates come from <home>/Qr when given (--home), so that a changed copy can be timed; else built in.
QString templateHome;
// 0 with --whole: no row by row layout.
int longTableRows = ReportDocument::defaultLongTableRows;

QString templateSource(const QString& name)
{
    return templateHome.isEmpty() ? builtInTemplate(name) : loadReportTemplate(templateHome, name).source;
}

bool readDataset(const QString& sql, const QString& name, ReportDataset& set, qint64 currentId = -1,
    const QString& code = {})
{
    QSqlQuery query(QSqlDatabase::database(connectionName));
    query.prepare(sql);
    if (!code.isNull())
        query.addBindValue(code);
    QString error;
    if (!query.exec() || !readReportDataset(query, name, reportRowLimit, set, currentId, &error)) {
        std::fprintf(
            stderr, "%s: %s %s\n", qPrintable(name), qPrintable(query.lastError().text()), qPrintable(error));
        return false;
    }
    return true;
}

// The lists the windows hand over, as the main window and each printing window read them.
QString listStatement(const QString& templateName)
{
    const QString joinedVisits = u"select c.F_name,c.F_buyaddress,c.F_area,c.F_phone,c.F_handphone, t.* from "
                                 "%1 as t left join t_client as c on t.F_cltcode = c.F_code order by t.%2"_s;
    const QString days = u"cast(julianday(%1) - julianday('now') as integer) as F_num"_s;
    static const QHash<QString, QString> statements {
        {u"frWXrecMan"_s, u"select * from t_WXrec order by F_bxdate"_s},
        {u"frHFrecMan"_s, u"select * from t_HFrec order by F_date"_s},
        {u"frTSrecMan"_s, u"select * from t_TSrec order by F_tsdate"_s},
        {u"frGCKFtotalTJ"_s,
            u"select F_type as F_name,sum(F_amount) as F_amount,sum(F_price) as F_price, sum(F_totalprice) "
            u"as "
            "F_totalprice,sum(F_shouKuan) as F_shouKuan,sum(F_ERfukuan) as F_ERfukuan, sum(F_HTweikuan) as "
            "F_HTweikuan from t_client group by F_type"_s},
        {u"frHFdetailTj"_s, joinedVisits.arg(u"t_HFrec"_s, u"F_date"_s)},
        {u"frTSdetailTj"_s, joinedVisits.arg(u"t_TSrec"_s, u"F_tsdate"_s)},
        {u"frAwokeFx"_s,
            u"select c.*, %1 from t_client as c order by F_num limit 20"_s.arg(days.arg(u"c.F_WHendDate"_s))},
        {u"frAwokeFx1"_s,
            u"select "
            u"c.F_ID,c.F_code,c.F_name,c.F_area,c.F_phone,c.F_handPhone,c.F_type,c.F_KDcode,c.F_buyDate, "
            "wx.F_bxDate,wx.F_xfDate,wx.F_xingHao,wx.F_reason,wx.F_JScode,wx.F_amount,wx.F_price,wx.F_"
            "totalprice,"
            "wx.F_shouKuan,wx.F_setupDept,wx.F_billCode,wx.F_FWname,wx.F_GHPJname, %1 from t_WXrec as wx "
            "left "
            "join t_client as c on wx.F_CLTcode = c.F_code order by F_num limit 20"_s.arg(
                days.arg(u"wx.F_WHendDate"_s))},
        {u"frStatFx"_s, u"select F_type as F_name,count(*) as F_num from t_client group by F_type"_s},
    };
    return statements.value(templateName, u"select * from t_client order by F_ID"_s);
}

// The main window's datasets with the customer of the given key current, and the printing window's list.
bool readInputs(const QString& templateName, qint64 customerId, ReportInputs& inputs)
{
    inputs = ReportInputs();
    inputs.companyName = u"远东设备服务有限公司"_s;
    inputs.dateLine = dateRangeTitle(QDate(2024, 1, 1), true, QDate(2024, 12, 31), true, {});
    inputs.today = QDate::currentDate();
    inputs.texts.insert(u"Memo1"_s, u"类    型/客户服务信息统计分析直方图"_s);
    inputs.texts.insert(u"Memo2"_s, u"类    型"_s);
    ReportDataset main, repairs, visits, complaints, list;
    if (!readDataset(u"select * from t_client order by F_code"_s, u"frxMain"_s, main, customerId))
        return false;
    const QString code = main.currentRow >= 0
        ? main.rows.at(main.currentRow).at(main.fieldIndex(u"F_code"_s)).toString()
        : QString();
    const QString own = u"select * from %1 where F_cltcode = ? order by %2"_s;
    if (!readDataset(own.arg(u"t_WXrec"_s, u"F_bxdate"_s), u"frxDetail1"_s, repairs, -1, code)
        || !readDataset(own.arg(u"t_HFrec"_s, u"F_date"_s), u"frxDetail2"_s, visits, -1, code)
        || !readDataset(own.arg(u"t_TSrec"_s, u"F_tsdate"_s), u"frxDetail3"_s, complaints, -1, code)
        || !readDataset(listStatement(templateName), u"frxDM"_s, list))
        return false;
    inputs.datasets << main << repairs << visits << complaints << list;
    return true;
}

struct Timing {
    double render = 0, layout = 0, paint = 0;
    int pages = 0;
    bool byRows = false;
    double total() const { return render + layout + paint; }
};

// Paints the first page as the preview shows it, on a screen-sized picture.
void paintFirstPage(const ReportDocument& document)
{
    const qreal scale = 1.2;
    const QSizeF page = document.pageLayout().fullRectPixels(96).size() * scale;
    QImage image(page.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(document.pageLayout().paintRectPixels(96).topLeft() * scale);
    painter.scale(scale, scale);
    document.paintPage(painter, 0);
}

Timing timeReport(const QString& templateName, const ReportInputs& inputs)
{
    Timing t;
    QElapsedTimer timer;
    timer.start();
    RenderedReport report;
    ReportError error;
    if (!renderReport(templateSource(templateName), inputs, report, &error))
        std::fprintf(stderr, "%s: %s\n", qPrintable(templateName), qPrintable(error.message));
    t.render = timer.nsecsElapsed() / 1e6;
    timer.restart();
    ReportDocument document(report, longTableRows);
    t.pages = document.pageCount(); // the whole layout
    t.byRows = document.rowLayout() != nullptr;
    t.layout = timer.nsecsElapsed() / 1e6;
    timer.restart();
    paintFirstPage(document);
    t.paint = timer.nsecsElapsed() / 1e6;
    return t;
}

// The best of a few runs, so that a first run's cold caches do not count; a run of seconds is not repeated.
void bench(const QString& label, const QString& templateName, const ReportInputs& inputs, double goalMs)
{
    Timing best;
    for (int run = 0; run < 3 && (run == 0 || best.total() < 5000); ++run) {
        const Timing t = timeReport(templateName, inputs);
        if (run == 0 || t.total() < best.total())
            best = t;
    }
    std::printf("%-44s %7.1f ms (fill %6.1f, layout %7.1f%s, page 1 %6.1f) %4d pages, goal %s %.0f ms\n",
        qPrintable(label), best.total(), best.render, best.layout, best.byRows ? " by rows" : "", best.paint,
        best.pages, best.total() <= goalMs ? "met:" : "MISSED:", goalMs);
}

bool paintPictures(const QString& folder)
{
    QDir().mkpath(folder);
    constexpr int dpi = 100;
    for (const ReportTemplateInfo& info : reportTemplates()) {
        ReportInputs inputs;
        if (!readInputs(info.name, 2, inputs))
            return false;
        RenderedReport report;
        ReportError error;
        if (!renderReport(templateSource(info.name), inputs, report, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(info.name), qPrintable(error.message));
            return false;
        }
        const ReportDocument document(report);
        const QSizeF page = document.pageLayout().fullRectPoints().size() * dpi / 72.0;
        const QPointF origin = document.pageLayout().paintRectPixels(dpi).topLeft();
        for (int p = 0; p < std::min(document.pageCount(), 3); ++p) {
            QImage image(page.toSize(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(origin);
            painter.scale(dpi / 96.0, dpi / 96.0);
            document.paintPage(painter, p);
            painter.end();
            const QString file = QDir(folder).filePath(u"%1-%2.png"_s.arg(info.name).arg(p + 1));
            std::printf("%s (%d pages)\n", qPrintable(file), document.pageCount());
            image.save(file);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype picturesAt = args.indexOf(u"--pictures"_s);
    const QString pictures
        = picturesAt > 0 && picturesAt + 1 < args.size() ? args.at(picturesAt + 1) : QString();
    const qsizetype homeAt = args.indexOf(u"--home"_s);
    templateHome = homeAt > 0 && homeAt + 1 < args.size() ? args.at(homeAt + 1) : QString();
    if (args.contains(u"--whole"_s))
        longTableRows = 0;
    const int rows = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 10000;

    QTemporaryDir folder;
    ArchiveSpec spec;
    spec.file = folder.filePath(u"reports.db"_s);
    spec.customers = rows;
    spec.recordsPerCustomer = 1;
    QString error;
    if (!writeArchive(spec, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
        db.setDatabaseName(spec.file);
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
    }
    int status = 0;
    if (!pictures.isEmpty()) {
        status = paintPictures(pictures) ? 0 : 1;
    } else {
        std::printf("%d customers, %d repairs\n", rows, rows);
        for (const QString& name : {u"frCltList"_s, u"frWXrecMan"_s}) {
            ReportInputs inputs;
            QElapsedTimer timer;
            timer.start();
            if (!readInputs(name, 1, inputs))
                return 1;
            std::printf("%-44s %7.1f ms\n", qPrintable(u"reading the lists for "_s + name),
                timer.nsecsElapsed() / 1e6);
            bench(u"%1, %2 rows"_s.arg(name).arg(rows), name, inputs, 2000);
        }
        {
            // The designer fills and lays the template out again after a pause from the last key.
            ReportInputs inputs;
            if (!readInputs(u"frWXrecMan"_s, 1, inputs))
                return 1;
            QList<QVariantList>& list = inputs.datasets.last().rows;
            list = list.mid(0, 1000);
            bench(u"designer refresh, frWXrecMan %1 rows + %2 ms pause"_s.arg(list.size())
                      .arg(ReportDesigner::refreshDelayMs),
                u"frWXrecMan"_s, inputs, 300 - ReportDesigner::refreshDelayMs);
        }
        ReportInputs inputs;
        if (!readInputs(u"frCltXianqing"_s, 1, inputs))
            return 1;
        bench(u"frCltXianqing, client list of %1"_s.arg(rows), u"frCltXianqing"_s, inputs, 100);
        ReportDataset& main = inputs.datasets.first();
        main.rows = {main.rows.at(main.currentRow)};
        main.currentRow = 0;
        bench(u"frCltXianqing, client list of 1"_s, u"frCltXianqing"_s, inputs, 100);
    }
    QSqlDatabase::removeDatabase(connectionName);
    return status;
}
