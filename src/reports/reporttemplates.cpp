/*
 * Keeps the fixed table of known report names with their titles and main datasets, and finds each
 * template's text: the operator's copy at <home>/Qr/<name>.html when it exists, otherwise the
 * default compiled into the program's resources. Every lookup goes through findReportTemplate, so
 * the known name's own letter case picks both the file and the resource. Loading rejects files
 * that are too large, unreadable, contain NUL bytes or are not valid UTF-8, and then leaves the
 * source empty. Saving goes through QSaveFile. Restoring a default is the same save fed from the
 * resource.
 */
#include "reports/reporttemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

const QList<ReportTemplateInfo>& reportTemplates()
{
    // A function-local static is built once on the first call; findReportTemplate hands out
    // pointers into it, and those stay valid for the rest of the program.
    static const QList<ReportTemplateInfo> templates {
        {u"frCltXianqing"_s, u"当前客户详细报表"_s, u"frxMain"_s},
        {u"frCltList"_s, u"当前客户统计列表"_s, u"frxMain"_s},
        {u"frCltXingFeng"_s, u"当前客户信封打印"_s, u"frxMain"_s},
        {u"frCltBiaoqian"_s, u"客户信封标签打印"_s, u"frxMain"_s},
        {u"frKhxsPGD"_s, u"客户销售派工单打印"_s, u"frxMain"_s},
        {u"frKhwxPGD"_s, u"客户维修派工单打印"_s, u"frxDetail1"_s},
        {u"frWXrecMan"_s, u"维修记录列表"_s, u"frxDM"_s},
        {u"frHFrecMan"_s, u"回访记录列表"_s, u"frxDM"_s},
        {u"frTSrecMan"_s, u"投诉记录列表"_s, u"frxDM"_s},
        {u"frGCKFdetailTJ"_s, u"工程客服明细统计列表"_s, u"frxDM"_s},
        {u"frGCAZdetailTJ"_s, u"安装明细统计列表"_s, u"frxDM"_s},
        {u"frGCZPdetailTJ"_s, u"赠品明细统计列表"_s, u"frxDM"_s},
        {u"frGCKFtotalTJ"_s, u"工程客服汇总统计列表"_s, u"frxDM"_s},
        {u"frHFdetailTj"_s, u"回访统计列表"_s, u"frxDM"_s},
        {u"frTSdetailTj"_s, u"投诉统计列表"_s, u"frxDM"_s},
        {u"frAwokeFx"_s, u"客户保养到期提醒"_s, u"frxDM"_s},
        {u"frAwokeFx1"_s, u"维修保养到期提醒"_s, u"frxDM"_s},
        {u"frStatFx"_s, u"客户分布统计"_s, u"frxDM"_s},
    };
    return templates;
}

const ReportTemplateInfo* findReportTemplate(const QString& name)
{
    // A linear scan that returns the first entry matching without regard to case, so "frcltlist"
    // finds the entry "frCltList".
    for (const ReportTemplateInfo& info : reportTemplates()) {
        if (info.name.compare(name, Qt::CaseInsensitive) == 0)
            return &info;
    }
    return nullptr;
}

QString reportTemplateFolder(const QString& home)
{
    return QDir(home).filePath(u"Qr"_s);
}

QString reportTemplatePath(const QString& home, const QString& name)
{
    const ReportTemplateInfo* info = findReportTemplate(name);
    // A known name is replaced by its canonical spelling, so "frcltlist" maps to frCltList.html;
    // an unknown name is used exactly as given.
    return QDir(reportTemplateFolder(home)).filePath((info ? info->name : name) + u".html"_s);
}

QString builtInTemplate(const QString& name)
{
    const ReportTemplateInfo* info = findReportTemplate(name);
    if (!info)
        return {};
    QFile file(u":/reports/"_s + info->name + u".html"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

namespace
{

// A template is text: no NUL bytes and valid UTF-8.
bool readTemplateText(const QByteArray& bytes, QString& text)
{
    // UTF-8 decoding treats NUL as a valid character, so binary content has to be caught before
    // decoding.
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

LoadedTemplate loadReportTemplate(const QString& home, const QString& name)
{
    LoadedTemplate loaded;
    const QString path = reportTemplatePath(home, name);
    const QFileInfo info(path);
    // With no file, fromFile stays false. An unknown name with no file gives an empty source and a
    // problem.
    if (!info.exists()) {
        loaded.source = builtInTemplate(name);
        if (loaded.source.isEmpty())
            loaded.problem = u"没有名为“%1”的报表模板。"_s.arg(name);
        return loaded;
    }
    loaded.fromFile = true;
    // The size is checked before reading. A file of 2 MiB reports "2048 KB" against the limit of
    // "1024 KB".
    if (info.size() > maxTemplateBytes) {
        loaded.problem
            = u"报表模板文件 %1 太大（%2 KB），不能超过 %3 KB。"_s.arg(QDir::toNativeSeparators(path))
                  .arg(info.size() / 1024)
                  .arg(maxTemplateBytes / 1024);
        return loaded;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.problem
            = u"无法读取报表模板文件 %1：%2"_s.arg(QDir::toNativeSeparators(path), file.errorString());
        return loaded;
    }
    // Reads at most one byte beyond the limit, which caps memory even if the file grew after the
    // size check.
    if (!readTemplateText(file.read(maxTemplateBytes + 1), loaded.source)) {
        // Drops any partly decoded text so that the source is empty whenever a problem is set.
        loaded.source.clear();
        loaded.problem
            = u"报表模板文件 %1 不是 UTF-8 文本文件，无法使用。"_s.arg(QDir::toNativeSeparators(path));
    }
    return loaded;
}

bool saveReportTemplate(const QString& home, const QString& name, const QString& source, QString* why)
{
    const QString path = reportTemplatePath(home, name);
    // Each failure puts the path and the reason into why and returns false, so every check below
    // is a single return.
    auto fail = [&](const QString& reason) {
        if (why)
            *why = u"报表模板没有保存（%1）：%2"_s.arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    // Only known names can be written, so the path never comes from an arbitrary name.
    if (!findReportTemplate(name))
        return fail(u"没有这个报表模板名"_s);
    const QByteArray bytes = source.toUtf8();
    // The limit applies to the UTF-8 bytes, the same measure load uses, so a saved template can be
    // loaded back.
    if (bytes.size() > maxTemplateBytes)
        return fail(u"模板超过 %1 KB"_s.arg(maxTemplateBytes / 1024));
    if (!QDir().mkpath(reportTemplateFolder(home)))
        return fail(u"无法创建文件夹"_s);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write discards the temporary file, so commit is never reached and the existing file
    // stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool restoreDefaultTemplate(const QString& home, const QString& name, QString* why)
{
    // An empty result means either the name is unknown or the resource could not be read.
    const QString source = builtInTemplate(name);
    if (source.isEmpty()) {
        if (why)
            *why = u"没有名为“%1”的内置报表模板。"_s.arg(name);
        return false;
    }
    return saveReportTemplate(home, name, source, why);
}
