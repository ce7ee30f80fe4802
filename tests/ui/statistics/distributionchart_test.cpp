/*
 * Exercises the distribution chart window, which counts the customers bought within a date window
 * by the value of a chosen item and shows the counts both as a list grid and as a pie or bar
 * chart. The fixture fixes the clock and seeds eleven customers. settle waits for the background
 * count, and slices and listed read the chart and the list back as label and count pairs so the
 * two views can be compared. Clicking a slice or a row lists its customers, and the window also
 * saves pictures, prints reports and opens from the main window. Every test runs once per database
 * engine.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdocument.h"
#include "support/testdatabase.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/main/mainwindow.h"
#include "ui/reports/reportpreview.h"
#include "ui/statistics/chartpicture.h"
#include "ui/statistics/distributionchartwindow.h"
#include "ui/statistics/emptyvalues.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace
{

// One counted value; the defaulted equality lets whole lists be compared with EXPECT_EQ, and the
// stream operator below makes a failed comparison print label=count.
struct Slice {
    QString label;
    qint64 count;
    bool operator==(const Slice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Slice& s)
{
    return out << s.label.toStdString() << '=' << s.count;
}

// Today is 2024-03-15: the window opens on 2024-03-01 .. 2024-03-15. F_type in range and in use:
// 空调 3, 冰箱 2, empty 2 (one NULL, one ''), 热水器 1; outside: 洗衣机 (no longer in use), 电视
// (February), 音响 (after today).
class DistributionChartTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves no database to insert into, so the
        // seeding stops there.
        if (IsSkipped() || HasFatalFailure())
            return;
        clock.setNow(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        struct Client {
            QString code;
            // A QVariant so C06 can carry a typed null string while C07 carries an empty one, the
            // two forms of an empty type.
            QVariant type;
            QDate bought;
            bool stopped;
        };
        const QList<Client> clients {
            {u"C01"_s, u"空调"_s, QDate(2024, 3, 1), false},
            {u"C02"_s, u"空调"_s, QDate(2024, 3, 5), false},
            {u"C03"_s, u"空调"_s, QDate(2024, 3, 15), false},
            {u"C04"_s, u"冰箱"_s, QDate(2024, 3, 2), false},
            {u"C05"_s, u"冰箱"_s, QDate(2024, 3, 9), false},
            {u"C06"_s, QVariant(QMetaType::fromType<QString>()), QDate(2024, 3, 3), false},
            {u"C07"_s, u""_s, QDate(2024, 3, 4), false},
            {u"C08"_s, u"热水器"_s, QDate(2024, 3, 6), false},
            {u"C09"_s, u"洗衣机"_s, QDate(2024, 3, 7), true},
            {u"C10"_s, u"电视"_s, QDate(2024, 2, 28), false},
            {u"C11"_s, u"音响"_s, QDate(2024, 3, 16), false},
        };
        for (const Client& c : clients) {
            // The last column takes the stopped flag, so C09 is the customer no longer in use.
            ASSERT_TRUE(
                database->execSql(u"insert into t_client (F_code, F_name, F_type, F_buyDate, F_useFlag) "
                                  "values (:c, :n, :t, :d, :u)"_s,
                    {{u"c"_s, c.code}, {u"n"_s, QString(u"客户"_s + c.code)}, {u"t"_s, c.type},
                        {u"d"_s, c.bought}, {u"u"_s, c.stopped}}));
        }
    }

    std::unique_ptr<DistributionChartWindow> openWindow()
    {
        auto w = std::make_unique<DistributionChartWindow>(*database);
        w->prepare();
        return w;
    }

    static void settle(DistributionChartWindow& w)
    {
        // Events are flushed before the wait so the work the last change queued can start, and
        // after it so the finished count reaches the list, the chart and the count label.
        QCoreApplication::processEvents();
        w.waitForCount();
        QCoreApplication::processEvents();
    }

    static QList<Slice> slices(DistributionChartWindow& w)
    {
        QList<Slice> out;
        // Pie labels start with the value followed by a space, so only the first word is kept;
        // value(0) on a chart with no series yields null and the list stays empty.
        if (auto* pie = qobject_cast<QPieSeries*>(w.chart->series().value(0))) {
            for (QPieSlice* s : pie->slices())
                out << Slice {s->label().section(u' ', 0, 0), static_cast<qint64>(s->value())};
        } else if (auto* bars = qobject_cast<QBarSeries*>(w.chart->series().value(0))) {
            // Bar charts hold their categories on the horizontal axis and the counts in the first
            // bar set, index for index.
            const auto* axis = qobject_cast<QBarCategoryAxis*>(w.chart->axes(Qt::Horizontal).value(0));
            for (int i = 0; i < bars->barSets().first()->count(); ++i)
                out << Slice {axis->at(i), static_cast<qint64>(bars->barSets().first()->at(i))};
        }
        return out;
    }

    // The list as it shows its rows, an empty value shown the chart's way.
    static QList<Slice> listed(DistributionChartWindow& w)
    {
        QList<Slice> out;
        for (int i = 0; i < w.QryTable->rowCount(); ++i) {
            out << Slice {distributionLabel(w.QryTable->value(i, u"F_name"_s).toString()),
                w.QryTable->value(i, u"F_num"_s).toLongLong()};
        }
        return out;
    }

    static qint64 total(const QList<Slice>& rows)
    {
        qint64 sum = 0;
        for (const Slice& s : rows)
            sum += s.count;
        return sum;
    }

    static QStringList customerCodes(DistributionChartWindow& w)
    {
        QCoreApplication::processEvents();
        // The customer list loads in the background, so its rows are read only after
        // waitForLoaded.
        w.customersModel->waitForLoaded();
        QStringList codes;
        for (int i = 0; i < w.customersModel->rowCount(); ++i)
            codes << w.customersModel->value(i, u"F_code"_s).toString();
        return codes;
    }
};

TEST_P(DistributionChartTest, ChartNumbersEqualTheListsInBothViews)
{
    auto w = openWindow();
    EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet2);
    EXPECT_EQ(w->CountPanel->text(), u"记录总数：11"_s); // every customer, before any count
    EXPECT_EQ(w->ListBox1->count(), 11);
    EXPECT_EQ(w->chart->title(), u"客户服务信息统计分析图表"_s);

    w->btnCX->click();
    settle(*w);
    const QList<Slice> expected {{u"空调"_s, 3}, {u"(空)"_s, 2}, {u"冰箱"_s, 2}, {u"热水器"_s, 1}};
    QList<Slice> rows = listed(*w);
    // The test does not fix the order of rows or slices, so both sides are sorted by label before
    // comparing.
    std::sort(rows.begin(), rows.end(), [](const Slice& a, const Slice& b) { return a.label < b.label; });
    QList<Slice> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(),
        [](const Slice& a, const Slice& b) { return a.label < b.label; });
    EXPECT_EQ(rows, sortedExpected);
    // 3 + 2 + 2 + 1 = 8 of the eleven customers fall in the window; C09, C10 and C11 are left out.
    EXPECT_EQ(total(slices(*w)), 8);
    EXPECT_EQ(w->DBGridEh1->footerText(0), u"合  计"_s);
    EXPECT_EQ(w->DBGridEh1->footerText(1), u"8"_s);
    EXPECT_EQ(w->CountPanel->text(), u"记录总数：8"_s);
    EXPECT_EQ(w->QryTable->headerData(0, Qt::Horizontal).toString(), u"类    型"_s);
    EXPECT_EQ(w->chart->title(), u"类    型/客户服务信息统计分析直方图"_s);

    // Both chart kinds are checked; slices reads pies and bars alike, and changing the kind
    // redraws without another count.
    for (int kind : {0, 1}) {
        w->cbbChartKind->setCurrentIndex(kind);
        QList<Slice> shown = slices(*w);
        std::sort(
            shown.begin(), shown.end(), [](const Slice& a, const Slice& b) { return a.label < b.label; });
        EXPECT_EQ(shown, sortedExpected) << kind;
    }
}

TEST_P(DistributionChartTest, SmallestValuesGatherIntoOthersWhileTheListKeepsThemAll)
{
    auto w = openWindow();
    // With room for two items the largest value comes first and the rest fold into a last slice,
    // so the total still comes to 8.
    w->spnMostItems->setValue(2);
    w->btnCX->click();
    settle(*w);
    const QList<Slice> shown = slices(*w);
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first(), (Slice {u"空调"_s, 3}));
    EXPECT_EQ(shown.last().label, u"其他"_s);
    EXPECT_EQ(total(shown), 8);
    EXPECT_EQ(w->QryTable->rowCount(), 4);

    // The gathered slice lists exactly the customers it counts, empty values included when folded.
    w->showChartGroupCustomers(static_cast<int>(shown.size()) - 1);
    EXPECT_EQ(customerCodes(*w).size(), shown.last().count);
    EXPECT_TRUE(w->lblCustomers->text().startsWith(u"“其他”的客户："_s));

    // More room than values: nothing gathered.
    w->spnMostItems->setValue(12);
    // Changing the limit redraws from the last count without another btnCX click.
    EXPECT_EQ(slices(*w).size(), 4);
}

TEST_P(DistributionChartTest, ClickOnASliceOrRowListsItsCustomers)
{
    auto w = openWindow();
    w->btnCX->click();
    settle(*w);
    auto* pie = qobject_cast<QPieSeries*>(w->chart->series().value(0));
    ASSERT_TRUE(pie);
    const auto sliceOf = [pie](const QString& label) -> QPieSlice* {
        for (QPieSlice* s : pie->slices()) {
            // Matching the label plus a space keeps one value from matching another that merely
            // starts with it.
            if (s->label().startsWith(label + u" "_s))
                return s;
        }
        return nullptr;
    };
    ASSERT_TRUE(sliceOf(u"(空)"_s));
    // The slice's click signal is emitted directly, so no mouse position on the chart is needed.
    Q_EMIT pie->clicked(sliceOf(u"(空)"_s));
    EXPECT_EQ(customerCodes(*w), (QStringList {u"C06"_s, u"C07"_s})); // NULL and '' alike
    Q_EMIT pie->clicked(sliceOf(u"空调"_s));
    EXPECT_EQ(customerCodes(*w), (QStringList {u"C01"_s, u"C02"_s, u"C03"_s}));

    // The list shows the empty value as the chart does; the value itself stays empty.
    int empty = 0;
    // Finds the row whose stored value is empty; the assertion after it fails if there is none.
    while (empty < w->QryTable->rowCount() && !w->QryTable->value(empty, u"F_name"_s).toString().isEmpty())
        ++empty;
    ASSERT_LT(empty, w->QryTable->rowCount());
    EXPECT_EQ(shownText(*w->DBGridEh1, empty, 0), u"(空)"_s);
    EXPECT_EQ(shownText(*w->DBGridEh1, empty, 1), u"2"_s);
    // Passing the raw empty value lists both the NULL and the '' customer.
    w->showValueCustomers(w->QryTable->value(empty, u"F_name"_s).toString());
    EXPECT_EQ(customerCodes(*w), (QStringList {u"C06"_s, u"C07"_s}));

    // A row of the list, clicked on its value.
    const int row = w->QryTable->findRow(u"F_name"_s, u"冰箱"_s);
    ASSERT_GE(row, 0);
    QTableView* view = w->DBGridEh1->view();
    // The window must be shown on the list's tab so visualRect gives a real cell position for the
    // click.
    w->show();
    w->PageControl1->setCurrentWidget(w->TabSheet2);
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, view->visualRect(w->QryTable->index(row, 0)).center());
    EXPECT_EQ(customerCodes(*w), (QStringList {u"C04"_s, u"C05"_s}));
}

TEST_P(DistributionChartTest, PickersAndItemsRerunTheCount)
{
    auto w = openWindow();
    const auto counted = [&w] {
        // Each change is expected to rerun the count by itself, so the helper only waits and reads
        // the label.
        settle(*w);
        return w->CountPanel->text();
    };
    w->dtpfromDate->checkBox()->setChecked(false); // unticking reruns: February counts
    // With no lower bound, C10 from February joins: 8 + 1 = 9.
    EXPECT_EQ(counted(), u"记录总数：9"_s);
    w->CheckBox1->setChecked(true); // counts at the next run only
    EXPECT_EQ(counted(), u"记录总数：9"_s);
    w->dtptoDate->dateEdit()->setDate(QDate(2024, 3, 16));
    // Moving the end to 2024-03-16 reruns with CheckBox1 now applied, and all eleven count, C09
    // and C11 included: 9 + 2 = 11.
    EXPECT_EQ(counted(), u"记录总数：11"_s);
    w->dtpfromDate->checkBox()->setChecked(true);
    w->dtpfromDate->dateEdit()->setDate(QDate(2024, 3, 17)); // after its end: said, not counted
    EXPECT_EQ(counted(), u"起始日期晚于结束日期"_s);
    // The period error takes the count's place in the label and the list is left empty.
    EXPECT_EQ(w->QryTable->rowCount(), 0);
    EXPECT_TRUE(prompter.shown().isEmpty()); // no message box while a date is typed
    w->btnCX->click();
    // Only the explicit query button reports the error through a message.
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains(u"晚于"_s));

    w->dtpfromDate->dateEdit()->setDate(QDate(2024, 3, 1));
    w->ListBox1->setCurrentRow(3); // "赠品B名称", chosen by keyboard
    // Back to 2024-03-01 .. 2024-03-16 everyone but C10 counts, 10 in all; no customer has a value
    // for this item, so all ten sit in the one empty slice.
    EXPECT_EQ(counted(), u"记录总数：10"_s);
    EXPECT_EQ(w->QryTable->headerData(0, Qt::Horizontal).toString(), u"赠品B名称"_s);
    EXPECT_EQ(w->chart->title(), u"赠品B名称/客户服务信息统计分析直方图"_s);
    EXPECT_EQ(slices(*w), (QList<Slice> {{u"(空)"_s, 10}}));
}

TEST_P(DistributionChartTest, SavedPicturesAreValidFiles)
{
    auto w = openWindow();
    w->resize(900, 640);
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    w->btnCX->click();
    settle(*w);
    const QString png = home->filePath(u"chart.png"_s);
    // answerText supplies the file name the save prompt asks for; only the extension differs
    // between the two saves, and the checks read the files back as PNG and as SVG.
    prompter.answerText(png);
    w->btnSavePicture->click();
    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));
    EXPECT_GT(image.width(), 100);

    const QString svg = home->filePath(u"chart.svg"_s);
    prompter.answerText(svg);
    w->btnSavePicture->click();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("</svg>"));
    EXPECT_EQ(prompter.messages().size(), 2); // where each went
}

TEST_P(DistributionChartTest, ReportPrintsTheCountsAndNothingOnAnEmptyResult)
{
    auto w = openWindow();
    w->dtpfromDate->dateEdit()->setDate(QDate(2023, 1, 1));
    w->dtptoDate->dateEdit()->setDate(QDate(2023, 1, 31));
    settle(*w);
    // A January 2023 window holds no customer, so Button1 must open no preview.
    ASSERT_EQ(w->QryTable->rowCount(), 0);
    w->Button1->click();
    EXPECT_TRUE(prompter.shown().isEmpty());

    w->dtpfromDate->dateEdit()->setDate(QDate(2024, 3, 1));
    w->dtptoDate->dateEdit()->setDate(QDate(2024, 3, 15));
    settle(*w);
    QString name;
    QString text;
    // The handler captures the preview's template name and text and returns 0 to close it.
    prompter.answerDialog([&name, &text](QDialog& d) {
        if (auto* preview = qobject_cast<ReportPreview*>(&d)) {
            name = preview->templateName();
            text = preview->document().plainText();
        }
        return 0;
    });
    w->Button1->click();
    EXPECT_EQ(name, u"frStatFx"_s);
    // Memo1 the chart title, Memo2 the item, the counts with their total (HTML folds runs of blanks).
    const QString shown = text.simplified();
    EXPECT_TRUE(shown.contains(u"类 型/客户服务信息统计分析直方图"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"统计方式：类 型"_s));
    EXPECT_TRUE(shown.contains(u"热水器"_s));
    EXPECT_TRUE(shown.contains(u"合 计"_s));
}

TEST_P(DistributionChartTest, ChartPrintoutHoldsThePictureAndTheList)
{
    auto w = openWindow();
    w->btnCX->click();
    settle(*w);
    const QImage picture = chartImage(*w->DBChart1);
    const GridPrintout out = buildChartPrintout(*database, *w->DBGridEh1, w->chart->title(), picture);
    const QString text = out.document->toPlainText();
    EXPECT_TRUE(text.contains(u"类    型/客户服务信息统计分析直方图"_s));
    EXPECT_TRUE(text.contains(u"热水器"_s));
    EXPECT_TRUE(text.contains(u"合  计"_s));
    EXPECT_TRUE(out.document->toHtml().contains(u"chart://picture.png"_s));
    EXPECT_EQ(out.footerText, u"打印日期：2024-03-15"_s);
}

TEST_P(DistributionChartTest, MainWindowCommandOpensTheWindow)
{
    MainWindow main(*database);
    QString caption;
    // The command opens a dialog; the handler records its caption and returns 0 to close it.
    prompter.answerDialog([&caption](QDialog& d) {
        caption = d.windowTitle();
        return 0;
    });
    EXPECT_TRUE(main.runCommand(401));
    EXPECT_EQ(caption, u"客户服务信息统计分析"_s);
}

// Repeats every test of the fixture for each database engine.
INSTANTIATE_FOR_ENGINES(DistributionChartTest);

} // namespace
