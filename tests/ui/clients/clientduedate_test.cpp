#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/shared/inputboxes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStringBuilder>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Today is 2024-03-05 (the fixture's clock). The customer's contract: every 30 days from 2024-01-01,
// so the cycle from today leads to 2024-03-31, while the stored due date is what the reminders go by.
class ClientDueDate : public EngineTest
{
protected:
    void open(const QDate& due)
    {
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_phone, F_WH, F_WHdate, "
                              "F_WHbeginDate, F_WHendDate, F_useFlag) values ('00000001', '维护客户', "
                              "'021-1', true, 30, :b, :d, false)"_s,
                {{u"b"_s, QDate(2024, 1, 1)}, {u"d"_s, due}}));
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        window->clientList().model()->waitForLoaded();
        window->clientList().grid()->setCurrentRow(0);
        editor = std::make_unique<ClientEditor>(*database, window->clientList(), window.get());
        ASSERT_TRUE(editor->prepare(1));
    }
    void TearDown() override
    {
        editor.reset();
        window.reset();
        EngineTest::TearDown();
    }
    template <typename T> T* find(const QString& name) const { return editor->findChild<T*>(name); }
    void save() { QTest::mouseClick(find<QPushButton>(u"Button1"_s), Qt::LeftButton); }
    QString stored(const QString& field)
    {
        return database->queryText(u"select "_s % field % u" from t_client"_s).left(10);
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ClientEditor> editor;
};

// A change of telephone number stores the due date as it was: a customer due today or overdue stays
// in the reminders.
TEST_P(ClientDueDate, AnUnrelatedSaveKeepsTheStoredDueDate)
{
    for (const QDate& due : {QDate(2024, 3, 5), QDate(2024, 3, 1)}) {
        SCOPED_TRACE(due.toString(u"yyyy-MM-dd"_s).toStdString());
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        open(due);
        EXPECT_EQ(find<DatePicker>(u"dtpWHendDate"_s)->date(), QDate(2024, 3, 31)) << "shown from the cycle";
        EXPECT_TRUE(find<QLabel>(u"lblStoredDue"_s)->text().contains(due.toString(u"yyyy-MM-dd"_s)));
        find<QLineEdit>(u"edtphone"_s)->setText(u"021-9999"_s);
        save();
        EXPECT_EQ(stored(u"F_phone"_s), u"021-9999"_s);
        EXPECT_EQ(stored(u"F_WHendDate"_s), due.toString(u"yyyy-MM-dd"_s));
        editor.reset();
        window.reset();
    }
}

// The maintenance changed by the operator is stored with its new next date.
TEST_P(ClientDueDate, AChangedCycleOrFirstDateStoresTheNewDueDate)
{
    const struct {
        const char* name;
        std::function<void(QWidget&)> change;
        QString due;
        QString cycle;
    } cases[] = {
        {"cycle", [](QWidget& e) { e.findChild<NumberEdit*>(u"rceWHdate"_s)->setValue(20); }, u"2024-03-21"_s,
            u"20"_s},
        {"first date",
            [](QWidget& e) { e.findChild<DatePicker*>(u"dtpWHbeginDate"_s)->setDate(QDate(2024, 4, 2)); },
            u"2024-04-02"_s, u"30"_s},
        {"tick off and on again",
            [](QWidget& e) {
                e.findChild<QCheckBox*>(u"cbWH"_s)->setChecked(false);
                e.findChild<QCheckBox*>(u"cbWH"_s)->setChecked(true);
            },
            u"2024-03-05"_s, u"30"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        open(QDate(2024, 3, 5));
        c.change(*editor);
        // The date the reminders go by is told only while the maintenance is as loaded.
        EXPECT_EQ(find<QLabel>(u"lblStoredDue"_s)->isHidden(), c.due != u"2024-03-05"_s);
        save();
        EXPECT_EQ(stored(u"F_WHendDate"_s), c.due);
        EXPECT_EQ(stored(u"F_WHdate"_s), c.cycle);
        editor.reset();
        window.reset();
    }
}

INSTANTIATE_FOR_ENGINES(ClientDueDate);

} // namespace
