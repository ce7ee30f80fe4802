/*
 * Fills an archive with generated demo data: for each customer, one t_client row and
 * recordsPerCustomer rows in each of t_WXrec, t_HFrec and t_TSrec, linked to it by key, code and
 * name. Client keys are reserved past every existing and handed-out key. The search index is then
 * set aside for the new keys only. Rows are gathered through an ImportStage per table, whose
 * indexes may be dropped for the load and made again after the flush. Values come from seeded
 * generators, so the same first code, size and day give the same rows. lastDemoCode gives the
 * highest "HT" code so that a later fill can continue after it.
 */
#include "core/demoarchive.h"

#include "core/clientimportindex.h"
#include "core/clientimportrebuild.h"
#include "core/clientimportstage.h"
#include "core/database.h"
#include "schema/tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <list>
#include <random>

using namespace Qt::StringLiterals;

namespace
{

// Word lists the generator picks from, each with equal chance; every list must be non-empty for
// pick.
const QStringList surnames
    = u"王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 "
      "彭 曾 肖 田 董 袁 潘 于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 欧阳 司马"_s.split(u' ');
const QStringList givenNames
    = u"伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英 建华 "
      "志强 晓东 海燕 文博 子涵 雨欣 浩然 思远 国庆 建国 红梅 丹丹 鹏飞 婷婷 俊杰 嘉怡"_s.split(u' ');
const QStringList provinces
    = u"浙江省 江苏省 广东省 山东省 河南省 四川省 湖北省 湖南省 福建省 安徽省"_s.split(u' ');
const QStringList cities
    = u"杭州市 南京市 广州市 济南市 郑州市 成都市 武汉市 长沙市 福州市 合肥市 宁波市 苏州市"_s.split(u' ');
const QStringList districts
    = u"西湖区 鼓楼区 天河区 历下区 金水区 武侯区 江汉区 岳麓区 仓山区 蜀山区 滨江区"_s.split(u' ');
const QStringList streets
    = u"文三路 中山路 人民路 解放路 建设路 和平路 新华路 长江路 黄河路 学院路 滨江大道"_s.split(u' ');
const QStringList estates
    = u"阳光花园 翠苑小区 金色家园 绿城桂花园 万科城 碧桂园 华府名邸 锦绣江南 东方明珠苑"_s.split(u' ');
const QStringList companyWords = u"恒通 宏达 鑫源 华美 金诚 永盛 天成 博远 瑞丰 嘉禾"_s.split(u' ');
const QStringList companyKinds
    = u"科技有限公司 装饰工程有限公司 贸易有限公司 物业管理有限公司 酒店"_s.split(u' ');
const QStringList types = u"家装 工装 别墅 公寓 商铺 办公楼 学校 酒店"_s.split(u' ');
const QStringList models
    = u"KFR-35GW KFR-72LW MDV-250W 地暖WH-12 新风XF-300 净水RO-400 热泵RS-15 中央空调VRV-8"_s.split(u' ');
const QStringList gifts = u"加湿器 空气净化器 温控器 电暖器 过滤网 延保一年 免费清洗 遥控器"_s.split(u' ');
const QStringList dealers = u"国美电器 苏宁易购 京东专卖 本地代理 厂家直销 五星电器"_s.split(u' ');
const QStringList depts = u"安装一部 安装二部 售后服务部 技术部 工程部"_s.split(u' ');
const QStringList staff
    = u"张建 李明 王强 赵磊 陈刚 刘洋 杨帆 周杰 吴斌 郑凯 孙浩 马超 朱伟 胡军 郭亮 何平"_s.split(u' ');
const QStringList operators = u"admin 小王 小李 小张 小陈"_s.split(u' ');
const QStringList projects = u"客厅吊顶 全屋地暖 中央空调 新风系统 净水系统 热水工程"_s.split(u' ');
// The null QString at the end makes some remarks empty, which stored() writes as NULL.
const QStringList remarks = {u"客户要求下周上门检查，已电话确认。"_s, u"安装完成，客户满意。"_s,
    u"室外机位置需要调整，待物业同意。"_s, u"首付款已收，尾款待验收后支付。"_s,
    u"客户反映噪音偏大，已安排技术人员回访。"_s, u"赠品已送达。"_s, u"地址变更，新地址见联系地址栏。"_s,
    QString()};
const QStringList reasons = {u"不制冷"_s, u"漏水"_s, u"噪音大"_s, u"遥控失灵"_s, u"显示故障代码E1"_s,
    u"室外机不启动"_s, u"地暖不热"_s, u"滤芯需更换"_s};
const QStringList levels = u"一般 重要 紧急"_s.split(u' ');

// Two mt19937 engines seeded from firstCode: m_random draws every value except the due dates,
// which come from m_dueRandom. Each row therefore depends only on the seed and on the order of the
// calls.
class Generator
{
public:
    // Codes follow those up to firstCode; the maintenance due dates are spread around today.
    Generator(int customers, qint64 firstCode, const QDate& today)
        : m_customers(customers)
        , m_firstCode(firstCode)
        , m_today(today)
        , m_random(static_cast<std::uint32_t>(20240305 + firstCode))
        , m_dueRandom(static_cast<std::uint32_t>(20240306 + firstCode))
    {
    }

    // Both bounds are inclusive; low must not exceed high.
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return number(1, 100) <= percent; }
    const QString& pick(const QStringList& list) { return list[number(0, int(list.size()) - 1)]; }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + number(0, 9));
        return s;
    }

    QString person() { return pick(surnames) % pick(givenNames); }
    QString customerName()
    {
        // About 15 in 100 customers are companies: the city without its last character, a company
        // word and a kind.
        if (chance(15))
            return pick(cities).chopped(1) % pick(companyWords) % pick(companyKinds);
        return person();
    }
    QString address()
    {
        return pick(provinces) % pick(cities) % pick(districts) % pick(streets)
            % QString::number(number(1, 999)) % u"号"_s
            % (chance(60) ? pick(estates) % QString::number(number(1, 30)) % u"幢"_s : QString());
    }
    // Eleven digits: "1", one digit from 3 to 9, then nine random digits.
    QString mobile() { return u"1"_s % QString::number(number(3, 9)) % digits(9); }
    // "0" and a two- or three-digit area part (10 to 999), a dash, then eight digits.
    QString phone() { return u"0"_s % QString::number(number(10, 999)) % u'-' % digits(8); }
    QString date(int fromYear, int toYear)
    {
        // The span counts 365 days a year, so leap days are not counted and the last few days of
        // toYear are never drawn.
        const QDate d = QDate(fromYear, 1, 1).addDays(number(0, (toYear - fromYear + 1) * 365 - 1));
        return d.toString(u"yyyy-MM-dd"_s) % u" 00:00:00"_s;
    }
    // Three in ten give the no-date value; the rest fall between 2008 and 2024.
    QString optionalDate() { return chance(30) ? u"1900-08-14 00:00:00"_s : date(2008, 2024); }
    // Whole units from low to high plus cents; money(0, 2000) gives 0.00 to 2000.99.
    double money(int low, int high) { return number(low, high) + number(0, 99) / 100.0; }

    // The next maintenance date of a row with a contract: within the year after today,
    // or for one in thirty overdue by up to four months. Drawn apart from the other values, so they
    // stay as they were.
    QString dueDate()
    {
        auto draw
            = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_dueRandom); };
        // When the first draw is 1 (one chance in 30), the date is 1 to 120 days before today.
        // Otherwise it is 0 to 364 days after today.
        const int offset = draw(1, 30) == 1 ? draw(-120, -1) : draw(0, 364);
        return m_today.addDays(offset).toString(u"yyyy-MM-dd"_s) % u" 00:00:00"_s;
    }
    // The F_WH value of the row being written, then its due date (the contract comes first in both tables).
    QVariant contract(int percent)
    {
        // Kept for maintenanceEnd. The contract column must be filled before the due date of the
        // same row, or the due date follows the previous row's contract.
        m_contract = chance(percent);
        return m_contract;
    }
    // Without a contract the editors store the no-date value.
    QVariant maintenanceEnd()
    {
        optionalDate(); // drawn all the same, so the values after it stay as they were
        return m_contract ? dueDate() : u"1900-08-14 00:00:00"_s;
    }

    // Customer codes are unique and sorted unlike the insert order, as years of editing leave them.
    QString code(int i) const
    {
        // The index times a constant, taken modulo the customer count, added to firstCode plus one
        // and padded to seven digits. For example, with 10 customers and firstCode 0, i = 0 gives
        // "HT0000001" and i = 1 gives 999983 % 10 = 3, so "HT0000004".
        const qint64 scrambled = (qint64(i) * 999983) % m_customers;
        return u"HT"_s % QString::number(m_firstCode + scrambled + 1).rightJustified(7, u'0');
    }

    // A value for a field of t_client, named f in lower case.
    QVariant clientValue(const ColumnDef& column, const QString& f, int i, const QString& name)
    {
        // Named fields are matched first; any other column is filled by its kind in the switch
        // below.
        if (f == u"f_code"_s)
            return code(i);
        if (f == u"f_name"_s)
            return name;
        if (f == u"f_area"_s || f == u"f_buyaddress"_s)
            return address();
        if (f == u"f_phone"_s)
            return phone();
        if (f == u"f_handphone"_s || f == u"f_zxphone"_s)
            return mobile();
        if (f == u"f_type"_s)
            return pick(types);
        if (f == u"f_kdcode"_s)
            return pick(projects);
        if (f == u"f_xinghao"_s)
            return pick(models);
        if (f == u"f_addgooda"_s || f == u"f_addgoodb"_s)
            return chance(50) ? pick(gifts) : QString();
        if (f == u"f_jscode"_s)
            return QString(u"SN"_s % digits(10));
        if (f == u"f_kpcode"_s)
            return QString(u"FP"_s % digits(8));
        if (f == u"f_postcode"_s)
            return QString::number(number(100000, 850000));
        if (f == u"f_xsshang"_s)
            return pick(dealers);
        if (f == u"f_setupdept"_s)
            return pick(depts);
        // Any field ending in "emp" gets a staff name.
        if (f == u"f_maker"_s || f.endsWith(u"emp"_s) || f == u"f_xmjingli"_s)
            return pick(staff);
        if (f == u"f_empname"_s)
            return pick(operators);
        if (f == u"f_memo1"_s || f == u"f_reason"_s)
            return pick(remarks);
        if (f.startsWith(u"f_zf"_s))
            return chance(40) ? pick(projects) : QString();
        // About 8 in 100 rows have f_useflag set.
        if (f == u"f_useflag"_s)
            return chance(8);
        if (f == u"f_wh"_s)
            return contract(30);
        if (f == u"f_whenddate"_s)
            return maintenanceEnd();
        if (f == u"f_ifshoukuan"_s)
            return chance(35);
        if (f == u"f_buydate"_s)
            return date(2005, 2024);
        switch (column.kind) {
        case ColumnKind::Key:
            return {};
        case ColumnKind::Text:
        case ColumnKind::Memo:
            return QString();
        case ColumnKind::Double:
            // Fields named with "amount" get a count from 1 to 5; other doubles get a sum up to
            // 30000.99.
            return f.contains(u"amount"_s) ? double(number(1, 5)) : money(0, 30000);
        case ColumnKind::Long:
            // f_whdate is always 365; other whole numbers run from 0 to 20.
            return f == u"f_whdate"_s ? 365 : number(0, 20);
        case ColumnKind::Bool:
            return chance(30);
        case ColumnKind::Date:
            return optionalDate();
        }
        return {};
    }

    // A value for a field of a record table, named f in lower case.
    QVariant recordValue(const ColumnDef& column, const QString& f, qint64 customerId, const QString& code,
        const QString& name)
    {
        // f_mainid, f_cltcode and f_cltname carry the customer's key, code and name, which tie the
        // record to its t_client row.
        if (f == u"f_mainid"_s)
            return customerId;
        if (f == u"f_cltcode"_s)
            return code;
        if (f == u"f_cltname"_s)
            return name;
        if (f == u"f_xinghao"_s)
            return pick(models);
        if (f == u"f_reason"_s)
            return pick(reasons);
        if (f == u"f_jscode"_s)
            return QString(u"SN"_s % digits(10));
        if (f == u"f_jibie"_s)
            return pick(levels);
        if (f == u"f_setupdept"_s)
            return pick(depts);
        if (f == u"f_billcode"_s)
            return QString(u"WX"_s % digits(8));
        if (f == u"f_wh"_s)
            return contract(20);
        if (f == u"f_whenddate"_s)
            return maintenanceEnd();
        // Any field containing "mem" gets a remark; it is tested after the named fields.
        if (f.contains(u"mem"_s))
            return pick(remarks);
        if (f == u"f_fwname"_s || f == u"f_empname"_s || f == u"f_maker"_s || f == u"f_ghpjname"_s)
            return pick(staff);
        switch (column.kind) {
        case ColumnKind::Key:
            return {};
        case ColumnKind::Text:
        case ColumnKind::Memo:
            return QString();
        case ColumnKind::Double:
            return f.contains(u"amount"_s) ? double(number(1, 3)) : money(0, 2000);
        case ColumnKind::Long:
            return number(0, 365);
        case ColumnKind::Bool:
            return chance(20);
        case ColumnKind::Date:
            // f_xfdate and the fields beginning with f_wh may hold the no-date value; other dates
            // fall between 2010 and 2024.
            return f == u"f_xfdate"_s || f.startsWith(u"f_wh"_s) ? optionalDate() : date(2010, 2024);
        }
        return {};
    }

private:
    int m_customers;
    qint64 m_firstCode;
    QDate m_today;
    std::mt19937 m_random;
    std::mt19937 m_dueRandom;
    bool m_contract = false;
};

// A text left empty is written as NULL, as Qt's drivers bind a null text.
QVariant stored(QVariant value)
{
    // Only a null text becomes an invalid QVariant. Other values, including an empty but non-null
    // text, pass unchanged.
    if (value.typeId() == QMetaType::QString && static_cast<const QString*>(value.constData())->isNull())
        return {};
    return value;
}

// The key before the first new customer's: past every customer's key and every key handed out before
// (a deleted customer's key is not used again). On PostgreSQL the key sequence is moved past the new
// customers at once; SQLite moves its own as keys are written.
bool reserveClientKeys(Database& database, qint64 count, qint64* last, QString* why)
{
    // On SQLite the last key is the larger of the table's highest F_ID and the t_client entry in
    // sqlite_sequence. Either value counts as 0 when it is missing.
    QSqlQuery q(database.connection());
    if (database.dialect().engineName() != u"PostgreSQL"_s) {
        if (!database.run(q,
                u"select max(coalesce((select max(F_ID) from t_client), 0), "
                "coalesce((select seq from sqlite_sequence where name = 't_client'), 0))"_s,
                {}, why)
            || !q.next())
            return false;
        *last = q.value(0).toLongLong();
        return true;
    }
    // nextval advances the sequence, and minus one gives the last key it handed out. It is then
    // compared with the table's highest key.
    if (!database.run(q,
            u"select greatest(nextval(pg_get_serial_sequence('t_client', 'f_id')) - 1, "
            "(select coalesce(max(F_ID), 0) from t_client))"_s,
            {}, why)
        || !q.next())
        return false;
    *last = q.value(0).toLongLong();
    // Moves the sequence to the last new key. With last 40 and 100 customers, the sequence is set
    // to 140; the new rows take keys 41 to 140 and later inserts start at 141.
    return database.run(q, u"select setval(pg_get_serial_sequence('t_client', 'f_id'), :last)"_s,
        {{u"last"_s, *last + count}}, why);
}

// One table the rows go into, with the columns the generator fills (all but the key), the row being
// gathered and the table's indexes, made anew after a large write (see clientimportrebuild.h).
struct DemoTable {
    // The table must be known to findTable, since its result is dereferenced without a test.
    DemoTable(Database& into, QStringView name)
        : database(into)
        , table(*findTable(name))
        , stage(into, name.toString())
    {
        for (const ColumnDef& c : table.columns) {
            if (c.kind == ColumnKind::Key)
                continue;
            columns << &c;
            fields << c.name.toString().toLower();
        }
    }
    // Ready for that many rows of the generated columns, after the key when it is given.
    bool open(bool withKey, qint64 rows, QString* why)
    {
        // May drop the table's indexes for a write of that many rows; create() after the flush
        // makes them again.
        if (!rebuild.dropIfItPays(database, table.name.toString(), rows, why))
            return false;
        QStringList names;
        if (withKey)
            names << u"F_ID"_s;
        for (const ColumnDef* c : std::as_const(columns))
            names << c->name.toString();
        // The staged column order is the key first (when withKey is set), then the order of
        // columns. Every appended row must follow it.
        return stage.open(names, why);
    }

    Database& database;
    const TableDef& table;
    QList<const ColumnDef*> columns;
    QStringList fields; // the columns' names in lower case, as the generator takes them
    ImportStage stage;
    QList<QVariant> row;
    IndexRebuild rebuild;
};

} // namespace

bool insertDemoRows(Database& database, const DemoArchiveSize& size, qint64 firstCode, const QDate& today,
    const DemoArchiveProgress& progress, QString* error)
{
    qint64 lastKey = 0;
    BulkIndexStatements index;
    if (!reserveClientKeys(database, size.customers, &lastKey, error)
        || !setSearchIndexAside(
            database, BulkWrite::Insert, u"F_ID > "_s % QString::number(lastKey), &index, error))
        return false;
    // The customers' table first: it is the last to give back SQLite's page cache setting.
    DemoTable client(database, u"t_client");
    // A std::list, so each DemoTable stays where it was built while more are added.
    std::list<DemoTable> records;
    if (!client.open(true, size.customers, error))
        return false;
    for (const QStringView name :
        {QStringView(u"t_WXrec"), QStringView(u"t_HFrec"), QStringView(u"t_TSrec")}) {
        // Each record table is opened for the customer count times recordsPerCustomer rows,
        // without the key, which the table assigns itself.
        if (!records.emplace_back(database, name)
                 .open(false, qint64(size.customers) * size.recordsPerCustomer, error))
            return false;
    }
    Generator gen(size.customers, firstCode, today);
    for (int i = 0; i < size.customers; ++i) {
        // The name is drawn before the client values. The order of draws (name, client columns,
        // then each record table's rows) fixes every later value.
        const QString name = gen.customerName();
        const QString code = gen.code(i);
        // Matches the keys reserved above: lastKey + 1 up to lastKey + customers.
        const qint64 id = lastKey + i + 1;
        // The row starts with its key because the client stage was opened with F_ID.
        client.row = {id};
        for (qsizetype c = 0; c < client.columns.size(); ++c)
            client.row << stored(gen.clientValue(*client.columns[c], client.fields[c], i, name));
        if (!client.stage.append(client.row, error))
            return false;
        for (DemoTable& t : records) {
            for (int r = 0; r < size.recordsPerCustomer; ++r) {
                t.row.clear();
                for (qsizetype c = 0; c < t.columns.size(); ++c)
                    t.row << stored(gen.recordValue(*t.columns[c], t.fields[c], id, code, name));
                if (!t.stage.append(t.row, error))
                    return false;
            }
        }
        // Progress is reported every 500 customers and after the last one. A false answer stops
        // the fill with an empty error, which tells a cancel apart from a failure.
        if (progress && ((i + 1) % 500 == 0 || i + 1 == size.customers) && !progress(i + 1, size.customers)) {
            error->clear();
            return false;
        }
    }
    // Staged rows are flushed before each table's indexes are made again.
    if (!client.stage.flush(error) || !client.rebuild.create(database, error))
        return false;
    for (DemoTable& t : records) {
        if (!t.stage.flush(error) || !t.rebuild.create(database, error))
            return false;
    }
    // The search index statements for the new keys run first, then those that restore the setting
    // changed by setSearchIndexAside.
    return runStatements(database, index.after, error) && runStatements(database, index.restore, error);
}

// The highest number after "HT" among the customers' codes: "HT0000123" counts as 123. Codes whose
// rest is not a number are skipped. A failed query or no such code gives 0.
qint64 lastDemoCode(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"select F_code from t_client where F_code like 'HT%'"_s))
        return 0;
    qint64 last = 0;
    while (q.next()) {
        const QString code = q.value(0).toString();
        bool ok = false;
        const qint64 n = code.mid(2).toLongLong(&ok);
        if (ok && n > last)
            last = n;
    }
    return last;
}
