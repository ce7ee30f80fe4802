/*
 * Builds the designer's palette as a tree. There is one heading per dataset, then headings for the
 * variables, the functions and the building blocks. Each entry keeps its snippet in item data
 * roles, which snippetOf reads back. Activating an entry with text emits snippetChosen; activating
 * one without text but with children opens or closes it. fieldTag stands apart from the tree: it
 * scans the section tags before a caret position to decide whether a field can be written bare.
 * The constructor's expansion step relies on the datasets being added first.
 */
#include "ui/reports/templatepalette.h"

#include <QHeaderView>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace
{

// Data roles above Qt::UserRole; each holds one field of the entry's TemplateSnippet.
enum Role { TextRole = Qt::UserRole, CursorRole, SelectRole, FieldOfRole, FieldRole };

const QString placeholderField = u"字段名"_s;

// A snippet whose cursor stands where the marker | is (the marker itself is not inserted).
TemplateSnippet around(const QString& withMarker)
{
    TemplateSnippet snippet;
    // Example: "ab|cd" gives cursorAt 2 and text "abcd". With no marker, cursorAt stays -1, which
    // means the cursor goes after the text.
    snippet.cursorAt = int(withMarker.indexOf(u'|'));
    snippet.text = withMarker;
    if (snippet.cursorAt >= 0)
        snippet.text.remove(snippet.cursorAt, 1);
    return snippet;
}

// A snippet whose first placeholder field name is selected, to be typed over.
TemplateSnippet withPlaceholder(const QString& text)
{
    TemplateSnippet snippet;
    snippet.text = text;
    // When the placeholder is not in the text, cursorAt is -1 and nothing is selected.
    snippet.cursorAt = int(text.indexOf(placeholderField));
    snippet.selectLength = snippet.cursorAt >= 0 ? int(placeholderField.size()) : 0;
    return snippet;
}

QTreeWidgetItem* addEntry(QTreeWidgetItem* parent, const QString& caption, const TemplateSnippet& snippet,
    const QString& hint = QString())
{
    auto* item = new QTreeWidgetItem(parent, {caption});
    item->setData(0, TextRole, snippet.text);
    item->setData(0, CursorRole, snippet.cursorAt);
    item->setData(0, SelectRole, snippet.selectLength);
    item->setData(0, FieldOfRole, snippet.fieldOf);
    item->setData(0, FieldRole, snippet.field);
    item->setToolTip(0, hint.isEmpty() ? snippet.text : hint + u"\n"_s + snippet.text);
    return item;
}

TemplateSnippet plain(const QString& text)
{
    TemplateSnippet snippet;
    snippet.text = text;
    return snippet;
}

} // namespace

TemplateSnippet fieldTag(const QString& source, int position, const QString& dataset, const QString& field)
{
    // Matches opening {{#name}}, inverted {{^name}} and closing {{/name}} tags, allowing spaces
    // inside the braces. Capture 1 is the sign and capture 2 is the name.
    static const QRegularExpression sectionTag(u"\\{\\{\\s*([#^/])\\s*([^{}\\s]+)\\s*\\}\\}"_s);
    QStringList open;
    const QString before = source.left(position);
    for (const QRegularExpressionMatch& m : sectionTag.globalMatch(before)) {
        const QString name = m.captured(2);
        // Both # and ^ open a section.
        if (m.captured(1) != u"/"_s) {
            open << name;
            continue;
        }
        // A closing tag drops its section and every section opened after it, so an out-of-order
        // close still unwinds. A close with no matching open section is ignored.
        const qsizetype at = open.lastIndexOf(name);
        if (at >= 0)
            open.resize(at);
    }
    const QString prefix = dataset + u'.';
    // Example: for dataset frxDM, an open section named frxDM.rows starts with "frxDM.", so the
    // field is written bare. With no such section, the field is wrapped in frxDM's current-row
    // section.
    for (const QString& name : std::as_const(open)) {
        if (name.startsWith(prefix))
            return plain(u"{{"_s + field + u"}}"_s);
    }
    // No cursor is set, so the caret lands after the whole wrapped text.
    return plain(u"{{#%1.current}}{{%2}}{{/%1.current}}"_s.arg(dataset, field));
}

TemplatePalette::TemplatePalette(const ReportInputs& inputs, const QString& mainDataset, QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setUniformRowHeights(true);
    addDatasets(inputs);
    addVariables(inputs);
    auto* functions = new QTreeWidgetItem(this, {u"函数"_s});
    addEntry(functions, u"MoneyMinToBig  金额小写转大写"_s,
        around(u"{{#MoneyMinToBig}}|{{/MoneyMinToBig}}"_s), u"把其中的金额写成中文大写"_s);
    // Falls back to the first dataset when mainDataset is not among the inputs. With no datasets
    // at all, the building blocks still use the given name, with placeholder fields.
    const ReportDataset* main = inputs.dataset(mainDataset);
    if (!main && !inputs.datasets.isEmpty())
        main = &inputs.datasets.first();
    const QString mainName = main ? main->name : mainDataset;
    addBuildingBlocks(main, mainName);

    // Open: the main dataset and the other headings; the further datasets stay closed.
    QTreeWidgetItem* start = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* heading = topLevelItem(i);
        // Top-level items with an index below the dataset count are dataset headings, because
        // addDatasets runs before any other heading is added.
        const bool dataset = i < inputs.datasets.size();
        heading->setExpanded(!dataset || heading->text(0) == mainName);
        // The current item becomes the first child of the first open heading, so the keyboard
        // starts inside the tree. It is null when no open heading has children.
        if (!start && heading->isExpanded() && heading->childCount() > 0)
            start = heading->child(0);
    }
    setCurrentItem(start);

    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const TemplateSnippet snippet = snippetOf(item);
        // The sum and group entries have empty text when they hold one child per field, so they
        // open and close like headings. With placeholder text they insert instead.
        if (!snippet.text.isEmpty())
            Q_EMIT snippetChosen(snippet);
        else if (item->childCount() > 0)
            item->setExpanded(!item->isExpanded());
    });
}

TemplateSnippet TemplatePalette::snippetOf(const QTreeWidgetItem* item)
{
    TemplateSnippet snippet;
    if (!item)
        return snippet;
    snippet.text = item->data(0, TextRole).toString();
    // A missing CursorRole reads as -1. addEntry always sets it, so this case covers the bare
    // headings.
    snippet.cursorAt = item->data(0, CursorRole).isValid() ? item->data(0, CursorRole).toInt() : -1;
    snippet.selectLength = item->data(0, SelectRole).toInt();
    snippet.fieldOf = item->data(0, FieldOfRole).toString();
    snippet.field = item->data(0, FieldRole).toString();
    return snippet;
}

void TemplatePalette::addDatasets(const ReportInputs& inputs)
{
    for (const ReportDataset& set : inputs.datasets) {
        auto* heading = new QTreeWidgetItem(this, {set.name});
        heading->setToolTip(0, u"数据集 %1，%2 行"_s.arg(set.name).arg(set.rows.size()));
        for (const QString& field : set.fields) {
            TemplateSnippet snippet = plain(u"{{"_s + field + u"}}"_s);
            snippet.fieldOf = set.name;
            snippet.field = field;
            addEntry(heading, field, snippet, u"%1 的字段"_s.arg(set.name));
        }
    }
}

void TemplatePalette::addVariables(const ReportInputs& inputs)
{
    auto* heading = new QTreeWidgetItem(this, {u"自定义变量"_s});
    // These three variables are listed whatever inputs.texts holds.
    addEntry(heading, u"sCurKHname  公司名称"_s, plain(u"{{sCurKHname}}"_s));
    addEntry(heading, u"memoDate  日期范围"_s, plain(u"{{memoDate}}"_s));
    addEntry(heading, u"printDate  打印日期"_s, plain(u"{{printDate}}"_s));
    // Each key of inputs.texts is offered as a tag, with its value as the hint.
    for (auto it = inputs.texts.cbegin(); it != inputs.texts.cend(); ++it)
        addEntry(heading, it.key(), plain(u"{{"_s + it.key() + u"}}"_s), it.value());
}

void TemplatePalette::addBuildingBlocks(const ReportDataset* main, const QString& name)
{
    auto* heading = new QTreeWidgetItem(this, {u"常用结构"_s});
    addEntry(heading, u"每行重复"_s, around(u"{{#%1.rows}}\n|\n{{/%1.rows}}"_s.arg(name)),
        u"其中的内容对 %1 的每一行重复一次，{{rowNo}} 是行号"_s.arg(name));
    addEntry(heading, u"当前行"_s, around(u"{{#%1.current}}|{{/%1.current}}"_s.arg(name)),
        u"窗口中选中的那一行（没有选中时为第一行）"_s);
    addEntry(heading, u"记录数"_s, plain(u"{{%1.count}}"_s.arg(name)));
    const QString sumText = u"{{%1.sum.%2}}"_s;
    const QString groupText = u"{{#%1.groups.%2}}\n<p>{{key}}（{{count}} 条）</p>\n{{#rows}}\n\n{{/rows}}\n"
                              u"{{/%1.groups.%2}}"_s;
    // The sum and group entries start with no text. They either get a child per field of the main
    // dataset or, when no fields are known, text of their own with the placeholder selected.
    auto* sums = addEntry(heading, u"合计"_s, {}, u"一个字段各行数值之和"_s);
    auto* groups = addEntry(heading, u"分组"_s, {}, u"按一个字段的值分组，每组有 key、count、sum 和 rows"_s);
    if (main && !main->fields.isEmpty()) {
        for (const QString& field : main->fields) {
            addEntry(sums, field, plain(sumText.arg(name, field)));
            addEntry(groups, field, plain(groupText.arg(name, field)));
        }
    } else {
        for (QTreeWidgetItem* item : {sums, groups}) {
            const TemplateSnippet snippet
                = withPlaceholder((item == sums ? sumText : groupText).arg(name, placeholderField));
            // Only text, cursor and selection are set here. fieldOf and field stay empty, as for
            // every other building block.
            item->setData(0, TextRole, snippet.text);
            item->setData(0, CursorRole, snippet.cursorAt);
            item->setData(0, SelectRole, snippet.selectLength);
        }
    }
    addEntry(heading, u"页眉"_s, around(u"<!--page-header-->\n<p>|</p>\n<!--/page-header-->"_s),
        u"每页顶部重复的内容"_s);
    addEntry(heading, u"页脚"_s,
        plain(u"<!--page-footer-->\n<p align=\"center\">第 {{page}} 页 / 共 {{pages}} 页</p>\n"
              u"<!--/page-footer-->"_s),
        u"每页底部重复的内容"_s);
    addEntry(heading, u"分页"_s, plain(u"<div style=\"page-break-before: always\"></div>"_s),
        u"从这里开始新的一页"_s);
    addEntry(heading, u"页面设置"_s,
        plain(u"<meta name=\"page\" content=\"size=A4; orientation=portrait; margins=10mm\">"_s),
        u"纸张（A3 A4 A5 B5 Letter DL C5 或 宽x高mm）、方向（portrait 纵向 / landscape 横向）和页边距"_s);
}
