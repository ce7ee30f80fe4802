#include "core/clientsave.h"

#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/rowchange.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringBuilder>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{

const QString insertStatement
    = u"Insert into t_Client(F_code,F_name,F_buyAddress,F_phone,F_handPhone, F_type,F_JScode,F_xinghao,"
      "F_amount,F_price,F_totalprice,F_addGoodA, F_addAmountA,F_addGoodB,F_addAmountB,F_area,F_areaID,"
      "F_setupDept, F_buyDate,F_setupDate,F_KDcode,F_KPcode,F_Maker,F_postcode, F_memo1,F_awokeDate,"
      "F_IFshoukuan,F_useFlag,F_empName, F_shoukuan,F_setupDate1,F_ZF1,F_ZF2,F_ZF3,F_ZF4,F_ZF5,F_SZ1,F_SZ2, "
      "F_SZ3,F_RQ1,F_RQ2,F_RQ3,F_WH,F_WHdate,F_WHbeginDate,F_WHendDate, F_XSshang,F_ERfukuan,F_HTweikuan,"
      "F_YQSGemp,F_ERSGemp,F_SQTSemp, F_XMjingLi,F_ZJemp,F_YQdate,F_EQdate,F_TSdate,F_ZXemp,F_ZXphone) "
      "Values(:code,:name,:buyAddress,:phone,:handPhone, :type,:JScode,:xinghao,:amount,:price,:totalPrice,"
      ":addGoodA, :addAmountA,:addGoodB,:addAmountB,:area,:areaID,:setupDept, :buyDate,:setupDate,:KDcode,"
      ":KPcode,:Maker,:Postcode, :memo1,:awokeDate,:IFshoukuan,:useFlag,:empName, :shoukuan,:setupDate1,"
      ":ZF1,:ZF2,:ZF3,:ZF4,:ZF5,:SZ1,:SZ2, :SZ3,:RQ1,:RQ2,:RQ3,:WH,:WHdate,:WHbeginDate,:WHendDate, "
      ":XSshang,:ERfukuan,:HTweikuan,:YQSGemp,:ERSGemp,:SQTSemp, :XMjingLi,:ZJemp,:YQdate,:EQdate,:TSdate,"
      ":ZXemp,:ZXphone) "_s;

// F_area is not among the fields: a change keeps what the import may have put there.
const QString updateStatement
    = u"Update t_Client Set F_code = :code,F_name = :name,F_buyAddress = :buyAddress, F_phone = :phone,"
      "F_handPhone = :handPhone,F_type = :type,F_JScode = :JScode, F_xinghao = :xinghao,F_amount = :amount,"
      "F_price = :price,F_totalprice = :totalprice, F_addgoodA = :addGoodA,F_addAmountA = :addAmountA,"
      "F_addGoodB = :addGoodB, F_addAmountB = :addAmountB,F_areaID = :areaID, F_setupDept = :setupDept,"
      "F_buyDate = :buyDate,F_setupDate = :setupDate, F_KDcode = :KDcode,F_KPcode = :KPcode,F_Maker = "
      ":Maker, "
      "F_postCode = :PostCode,F_memo1 = :memo1,F_awokeDate = :awokeDate, F_IFshoukuan = :IFshoukuan,"
      "F_useFlag = :useFlag,F_empName = :empName, F_shoukuan = :shoukuan,F_setupDate1 = :setupDate1, "
      "F_ZF1 = :ZF1,F_ZF2 = :ZF2,F_ZF3 = :ZF3,F_ZF4 = :ZF4,F_ZF5 = :ZF5, F_SZ1 = :SZ1,F_SZ2 = :SZ2,"
      "F_SZ3 = :SZ3,F_RQ1 = :RQ1,F_RQ2 = :RQ2, F_RQ3 = :RQ3,F_WH = :WH,F_WHdate = :WHdate,"
      "F_WHbeginDate = :WHbeginDate, F_WHendDate = :WHendDate,F_XSshang = :XSshang,F_ERfukuan = :ERfukuan, "
      "F_HTweikuan = :HTweikuan,F_YQSGemp = :YQSGemp,F_ERSGemp = :ERSGemp, F_SQTSemp = :SQTSemp,"
      "F_XMjingLi = :XMjingLi,F_ZJemp = :ZJemp,F_YQdate = :YQdate, F_EQdate = :EQdate,F_TSdate = :TSdate,"
      "F_ZXemp = :ZXemp,F_ZXphone = :ZXphone, "_s
    % versionAssignments() % u" Where F_ID = :ID and F_version = :version"_s;

// The statements spell a parameter in several ways (:totalPrice, :totalprice): the values are
// looked up without regard to letter case and bound under the statement's own spelling.
SqlParams bindByName(const QString& sql, const SqlParams& values)
{
    QHash<QString, QVariant> byLower;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byLower.insert(it.key().toLower(), it.value());
    static const QRegularExpression placeholder(u":([A-Za-z_][A-Za-z0-9_]*)"_s);
    SqlParams bound;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(sql)) {
        const QString name = m.captured(1);
        const auto it = byLower.constFind(name.toLower());
        Q_ASSERT_X(it != byLower.cend(), "bindByName", "a parameter without a value");
        if (it != byLower.cend())
            bound.insert(name, *it);
    }
    return bound;
}

QDate storedDate(const QDate& date)
{
    return isNoDate(date) ? noDate() : date;
}

SqlParams recordParams(const ClientRecord& r, const QString& code, const QString& curOper)
{
    SqlParams p {
        {u"code"_s, code},
        {u"name"_s, r.name.trimmed()},
        {u"buyAddress"_s, r.buyAddress.trimmed()},
        {u"phone"_s, r.phone.trimmed()},
        {u"handPhone"_s, r.handPhone.trimmed()},
        {u"type"_s, r.type.trimmed()},
        {u"JScode"_s, r.JScode.trimmed()},
        {u"xinghao"_s, r.xinghao.trimmed()},
        {u"amount"_s, r.amount},
        {u"price"_s, r.price},
        {u"totalPrice"_s, r.totalPrice},
        {u"addGoodA"_s, r.addGoodA.trimmed()},
        {u"addAmountA"_s, r.addAmountA},
        {u"addGoodB"_s, r.addGoodB.trimmed()},
        {u"addAmountB"_s, r.addAmountB},
        {u"area"_s, QString(u""_s)},
        {u"areaID"_s, r.areaID},
        {u"setupDept"_s, r.setupDept.trimmed()},
        {u"buyDate"_s, storedDate(r.buyDate)},
        {u"setupDate"_s, storedDate(r.setupDate)},
        {u"KDcode"_s, r.KDcode.trimmed()},
        {u"KPcode"_s, r.KPcode.trimmed()},
        {u"Maker"_s, r.Maker.trimmed()},
        {u"Postcode"_s, r.postcode.trimmed()},
        {u"memo1"_s, r.memo1},
        {u"awokeDate"_s, storedDate(r.awokeDate)},
        {u"IFshoukuan"_s, r.IFshoukuan},
        {u"useFlag"_s, r.useFlag},
        {u"empName"_s, curOper},
        {u"shoukuan"_s, r.shoukuan},
        {u"setupDate1"_s, storedDate(r.setupDate1)},
        {u"WH"_s, r.WH},
        {u"WHdate"_s, r.WH ? r.WHdate : 0},
        {u"WHbeginDate"_s, r.WH ? storedDate(r.WHbeginDate) : noDate()},
        {u"WHendDate"_s, r.WH ? storedDate(r.WHendDate) : noDate()},
        {u"XSshang"_s, r.XSshang.trimmed()},
        {u"ERfukuan"_s, r.ERfukuan},
        {u"HTweikuan"_s, r.HTweikuan},
        {u"YQSGemp"_s, r.YQSGemp.trimmed()},
        {u"ERSGemp"_s, r.ERSGemp.trimmed()},
        {u"SQTSemp"_s, r.SQTSemp.trimmed()},
        {u"XMjingLi"_s, r.XMjingLi.trimmed()},
        {u"ZJemp"_s, r.ZJemp.trimmed()},
        {u"YQdate"_s, storedDate(r.YQdate)},
        {u"EQdate"_s, storedDate(r.EQdate)},
        {u"TSdate"_s, storedDate(r.TSdate)},
        {u"ZXemp"_s, r.ZXemp.trimmed()},
        {u"ZXphone"_s, r.ZXphone.trimmed()},
    };
    for (int i = 0; i < 5; ++i)
        p.insert(u"ZF"_s % QString::number(i + 1), r.ZF[i]);
    for (int i = 0; i < 3; ++i) {
        p.insert(u"SZ"_s % QString::number(i + 1), r.SZ[i]);
        p.insert(u"RQ"_s % QString::number(i + 1), storedDate(r.RQ[i]));
    }
    return p;
}

// Whether a customer other than the one being changed has the value in the field (compared as the
// database compares text). Empty values are never duplicates. A failed look-up is reported by the
// data module and counts as none.
bool otherClientHas(Database& database, const QString& field, const QString& value, qint64 editId)
{
    if (value.isEmpty())
        return false;
    return database.queryInt(u"select F_ID from t_client where "_s % field % u" = :value and F_ID <> :id"_s,
               {{u"value"_s, value}, {u"id"_s, editId}})
        > 0;
}

} // namespace

bool loadClient(Database& database, qint64 id, ClientRecord& r)
{
    QSqlQuery q;
    if (!database.openQuery(q, u"select * from t_client where F_ID = :id"_s, {{u"id"_s, id}}) || !q.next())
        return false;
    const QSqlRecord rec = q.record();
    auto v = [&](const char16_t* field) { return q.value(rec.indexOf(QString::fromUtf16(field))); };
    auto text = [&](const char16_t* field) { return v(field).toString(); };
    auto number = [&](const char16_t* field) { return v(field).toDouble(); };
    auto date = [&](const char16_t* field) { return SqlDialect::readDateTime(v(field)).date(); };
    auto flag = [&](const char16_t* field) { return v(field).toBool(); };

    r = ClientRecord();
    r.id = v(u"F_ID").toLongLong();
    r.code = text(u"F_code");
    r.name = text(u"F_name");
    r.buyAddress = text(u"F_buyAddress");
    r.phone = text(u"F_phone");
    r.handPhone = text(u"F_handphone");
    r.type = text(u"F_type");
    r.JScode = text(u"F_JScode");
    r.xinghao = text(u"F_xinghao");
    r.amount = number(u"F_amount");
    r.price = number(u"F_price");
    r.totalPrice = number(u"F_totalprice");
    r.addGoodA = text(u"F_AddGoodA");
    r.addAmountA = number(u"F_AddamountA");
    r.addGoodB = text(u"F_AddGoodB");
    r.addAmountB = number(u"F_AddamountB");
    r.postcode = text(u"F_postcode");
    r.XSshang = text(u"F_XSshang");
    r.shoukuan = number(u"F_shoukuan");
    r.ERfukuan = number(u"F_ERfukuan");
    r.HTweikuan = number(u"F_HTweikuan");
    r.buyDate = date(u"F_buyDate");
    r.setupDept = text(u"F_setupDept");
    r.setupDate = date(u"F_setupDate");
    r.setupDate1 = date(u"F_setupDate1");
    r.ZXemp = text(u"F_ZXemp");
    r.ZXphone = text(u"F_ZXphone");
    r.KPcode = text(u"F_kpcode");
    r.Maker = text(u"F_maker");
    r.KDcode = text(u"F_kdcode");
    r.YQSGemp = text(u"F_YQSGemp");
    r.ERSGemp = text(u"F_ERSGemp");
    r.SQTSemp = text(u"F_SQTSemp");
    r.ZJemp = text(u"F_ZJemp");
    r.XMjingLi = text(u"F_XMjingli");
    r.YQdate = date(u"F_YQdate");
    r.EQdate = date(u"F_EQdate");
    r.TSdate = date(u"F_TSdate");
    r.memo1 = text(u"F_memo1");
    r.ZF = {text(u"F_ZF1"), text(u"F_ZF2"), text(u"F_ZF3"), text(u"F_ZF4"), text(u"F_ZF5")};
    r.SZ = {number(u"F_SZ1"), number(u"F_SZ2"), number(u"F_SZ3")};
    r.RQ = {date(u"F_RQ1"), date(u"F_RQ2"), date(u"F_RQ3")};
    r.WH = flag(u"F_WH");
    r.WHdate = v(u"F_WHdate").toInt();
    r.WHbeginDate = date(u"F_WHbeginDate");
    r.WHendDate = date(u"F_WHendDate");
    r.IFshoukuan = flag(u"F_IFshoukuan");
    r.useFlag = flag(u"F_useFlag");
    r.awokeDate = date(u"F_awokeDate");
    r.empName = text(u"F_empName");
    r.area = text(u"F_area");
    r.areaID = v(u"F_areaID").toInt();
    r.version = v(u"F_version").toInt();
    return true;
}

NextClientCode nextClientCodeFor(Database& database)
{
    const Database::NextCodeResult next
        = database.nextCode(u"select max(F_code) from t_client"_s, ClientCodeDigits);
    return {next.ok, next.code, next.error};
}

int wholeDays(double period)
{
    if (!std::isfinite(period))
        return 0;
    const double days = std::nearbyint(period); // the default rounding mode: halves to even
    if (days > INT_MAX)
        return INT_MAX;
    if (days < INT_MIN)
        return INT_MIN;
    return int(days);
}

QDate nextMaintenanceDate(const QDate& first, int periodDays, const QDate& today)
{
    if (periodDays <= 0 || !first.isValid())
        return {};
    if (first > today)
        return first;
    // Whole periods from the first date to today, then one more: the first date after today.
    const qint64 periods = first.daysTo(today) / periodDays + 1;
    return first.addDays(periods * periodDays);
}

namespace
{
// The duplicate code check. A taken code is refused, or replaced by the next code while automatic
// numbering is on. Gives false, with the outcome set, when the save stops here.
bool settleCode(Database& database, qint64 editId, ClientSaveResult& result)
{
    Prompter& prompter = database.prompter();
    if (!otherClientHas(database, u"F_code"_s, result.code, editId))
        return true;
    if (!database.login().autoNumbering) {
        prompter.showMessage(u"用户ID码重复，请重新输入！"_s, MessKind::Information);
        result.outcome = ClientSaveOutcome::DuplicateCode;
        return false;
    }
    const NextClientCode next = nextClientCodeFor(database);
    if (!next.ok) {
        prompter.showMessage(next.error, MessKind::Error);
        result.outcome = ClientSaveOutcome::NoNextCode;
        return false;
    }
    result.code = next.code;
    result.codeReplaced = true;
    // The counter wraps after 99999999; a replacement that is itself taken is refused.
    if (otherClientHas(database, u"F_code"_s, result.code, editId)) {
        prompter.showMessage(u"用户ID码重复，请重新输入！"_s, MessKind::Information);
        result.outcome = ClientSaveOutcome::DuplicateCode;
        return false;
    }
    return true;
}

// Asks about a receipt number, telephone or mobile number that another customer has. Gives false,
// with the outcome set, when the operator declined one.
bool confirmSharedNumbers(
    Database& database, const ClientRecord& record, qint64 editId, ClientSaveResult& result)
{
    struct Warning {
        const char16_t* field;
        QString value;
        const char16_t* question;
        ClientSaveOutcome declined;
    };
    const Warning warnings[] = {
        {u"F_kpcode", record.KPcode.trimmed(), u"票据号重复，是否保存当前输入？",
            ClientSaveOutcome::ReceiptDeclined},
        {u"F_phone", record.phone.trimmed(), u"客户电话重复，是否保存当前输入？",
            ClientSaveOutcome::PhoneDeclined},
        {u"F_handphone", record.handPhone.trimmed(), u"客户手机重复，是否保存当前输入？",
            ClientSaveOutcome::MobileDeclined},
    };
    for (const Warning& w : warnings) {
        if (otherClientHas(database, QString::fromUtf16(w.field), w.value, editId)
            && database.prompter().showMessage(QString::fromUtf16(w.question), MessKind::Question) != 1) {
            result.outcome = w.declined;
            return false;
        }
    }
    return true;
}

enum class Write {
    Done,
    Changed,
    Gone,
    Failed,
    CodeTaken, // another customer took the code since it was checked; nothing written
    NoNextCode, // a code taken meanwhile could not be replaced by the next one; nothing written
};

// One attempt at the write transaction: what it writes and what it found.
struct ClientWrite {
    SqlParams values;
    qint64 editId = 0;
    int version = 0;
    QString code; // as written: the next code when numbering replaced one taken meanwhile
    RowChange change;
    QString why;
};

// Inside the write transaction: whether a customer other than editId has the code. Empty codes are
// never taken.
bool codeTaken(Database& database, const QString& code, qint64 editId, bool& taken, QString* why)
{
    taken = false;
    if (code.isEmpty())
        return true;
    QSqlQuery q;
    if (!database.run(q, u"select F_ID from t_client where F_code = :code and F_ID <> :id"_s,
            {{u"code"_s, code}, {u"id"_s, editId}}, why))
        return false;
    taken = q.next();
    return true;
}

// Inside the write transaction and under the code lock: the duplicate check once more, now that no
// other save can take the code before this one commits. While automatic numbering is on a code
// taken meanwhile is replaced by the next one here; otherwise the caller rolls back and asks.
Write claimCode(Database& database, ClientWrite& w)
{
    bool taken = false;
    if (!lockClientCodes(database, &w.why) || !codeTaken(database, w.code, w.editId, taken, &w.why))
        return Write::Failed;
    if (!taken)
        return Write::Done;
    if (!database.login().autoNumbering)
        return Write::CodeTaken;
    const NextClientCode next = nextClientCodeFor(database);
    if (!next.ok) {
        w.why = next.error;
        return Write::NoNextCode;
    }
    if (!codeTaken(database, next.code, w.editId, taken, &w.why))
        return Write::Failed;
    if (taken) // the counter wrapped
        return Write::CodeTaken;
    w.code = next.code;
    w.values.insert(u"code"_s, next.code);
    return Write::Done;
}

// Inside the write transaction: updates the customer over the version read and, when its code
// changed, moves its repair, follow-up and complaint records to the new code. The old code is read
// with the row locked, so records always follow the code the customer has.
Write updateClient(Database& database, ClientWrite& w)
{
    QSqlQuery q;
    if (!lockRow(database, u"t_client"_s, w.editId, u"F_code"_s, q, w.change, &w.why))
        return Write::Failed;
    if (!w.change.exists)
        return Write::Gone;
    if (w.change.version != w.version)
        return Write::Changed;
    const QString oldCode = q.value(3).toString();
    SqlParams params = w.values;
    params.insert(versionParams(database, w.version));
    params.insert(u"ID"_s, w.editId);
    if (!database.run(q, updateStatement, bindByName(updateStatement, params), &w.why))
        return Write::Failed;
    if (q.numRowsAffected() != 1) // cannot happen under the lock; never count a blind write as saved
        return Write::Changed;
    // Records follow a changed code; records of an empty code, or of a code that another customer
    // still has, cannot be told apart and stay where they are.
    if (w.code == oldCode || oldCode.isEmpty())
        return Write::Done;
    if (!database.run(q, u"select F_ID from t_client where F_code = :old and F_ID <> :id"_s,
            {{u"old"_s, oldCode}, {u"id"_s, w.editId}}, &w.why))
        return Write::Failed;
    if (q.next())
        return Write::Done;
    const SqlParams codes {{u"new"_s, w.code}, {u"old"_s, oldCode}};
    for (const QString& table : {u"t_hfREC"_s, u"t_wxREC"_s, u"t_tsREC"_s}) {
        if (!database.run(
                q, u"update "_s % table % u" set F_cltcode = :new where F_cltcode = :old"_s, codes, &w.why))
            return Write::Failed;
    }
    return Write::Done;
}

// One transaction: the code check, the insert or update, and the log row.
Write writeClient(Database& database, ClientWrite& w)
{
    DbTransaction transaction(database);
    if (!transaction.started()) {
        w.why = database.connection().lastError().text();
        return Write::Failed;
    }
    const Write claimed = claimCode(database, w);
    if (claimed != Write::Done)
        return claimed;
    if (w.editId > 0) {
        const Write updated = updateClient(database, w);
        if (updated != Write::Done)
            return updated;
    } else {
        QSqlQuery q;
        if (!database.run(q, insertStatement, bindByName(insertStatement, w.values), &w.why))
            return Write::Failed;
    }
    if (!database.writeLogInTransaction(w.editId > 0 ? u"修改用户档案！"_s : u"增加用户档案！"_s, &w.why))
        return Write::Failed;
    if (!transaction.commit()) {
        w.why = database.connection().lastError().text();
        return Write::Failed;
    }
    return Write::Done;
}

// After the transaction rolled back because another customer took the code meanwhile: tells the
// operator and offers the next code. Gives true to save again with it.
bool offerNextCode(Database& database, ClientWrite& w, ClientSaveResult& result)
{
    Prompter& prompter = database.prompter();
    result.outcome = ClientSaveOutcome::DuplicateCode;
    const NextClientCode next = nextClientCodeFor(database);
    if (database.login().autoNumbering || !next.ok || next.code == w.code) {
        prompter.showMessage(
            u"合同编号“%1”已被其他用户使用，请重新输入！"_s.arg(w.code), MessKind::Information);
        return false;
    }
    if (prompter.showMessage(
            u"合同编号“%1”刚被其他用户使用。\n是否改用下一个编号“%2”保存？"_s.arg(w.code, next.code),
            MessKind::Question)
        != 1)
        return false;
    w.code = next.code;
    w.values.insert(u"code"_s, next.code);
    result.code = next.code;
    result.codeReplaced = true;
    return true;
}

// Reports why an attempt wrote nothing, or asks about it. Gives true to try again.
bool settleRefusal(Database& database, Write refusal, ClientWrite& w, ClientSaveResult& result)
{
    Prompter& prompter = database.prompter();
    const QString subject = u"该客户资料"_s;
    switch (refusal) {
    case Write::Done:
        return false;
    case Write::Failed:
        qWarning("customer save failed: %s", qPrintable(w.why));
        prompter.showMessage(DbMessages::saveFailed(), MessKind::Error);
        result.outcome = ClientSaveOutcome::Failed;
        return false;
    case Write::NoNextCode:
        prompter.showMessage(w.why, MessKind::Error);
        result.outcome = ClientSaveOutcome::NoNextCode;
        return false;
    case Write::CodeTaken:
        return offerNextCode(database, w, result);
    case Write::Gone:
        reportDeleted(prompter, w.change, subject);
        result.outcome = ClientSaveOutcome::ChangedElsewhere;
        return false;
    case Write::Changed:
        break;
    }
    switch (askAboutChange(prompter, {describeChange(subject, w.change)})) {
    case ChangeAnswer::Overwrite:
        w.version = w.change.version; // and once more, over the version there now
        return true;
    case ChangeAnswer::Reload:
        result.outcome = ClientSaveOutcome::ReloadWanted;
        return false;
    case ChangeAnswer::Keep:
        result.outcome = ClientSaveOutcome::ChangedElsewhere;
        return false;
    }
    return false;
}
} // namespace

bool lockClientCodes(Database& database, QString* error)
{
    const QString statement = database.dialect().clientCodeLockStatement();
    QSqlQuery q;
    return statement.isEmpty() || database.run(q, statement, {}, error);
}

ClientSaveResult saveClient(Database& database, const ClientRecord& record, qint64 editId)
{
    ClientSaveResult result;
    result.code = record.code.trimmed();
    if (!settleCode(database, editId, result) || !confirmSharedNumbers(database, record, editId, result))
        return result;

    ClientWrite w;
    w.values = recordParams(record, result.code, database.login().currentOperator);
    w.editId = editId;
    w.version = record.version;
    w.code = result.code;
    for (;;) {
        w.change = RowChange();
        w.why.clear();
        const Write written = writeClient(database, w);
        if (written == Write::Done)
            break;
        if (!settleRefusal(database, written, w, result))
            return result;
    }
    result.outcome = ClientSaveOutcome::Saved;
    result.version = editId > 0 ? w.version + 1 : 0;
    if (w.code != result.code) {
        // Numbering replaced a code that another customer took while this one was being saved.
        database.prompter().showMessage(
            u"合同编号“%1”已被其他用户使用，该客户已按下一个编号“%2”保存。"_s.arg(result.code, w.code),
            MessKind::Information);
        result.code = w.code;
        result.codeReplaced = true;
    }
    return result;
}
