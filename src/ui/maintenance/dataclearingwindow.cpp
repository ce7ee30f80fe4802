#include "ui/maintenance/dataclearingwindow.h"

#include "core/database.h"
#include "core/prompts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
struct Box {
    ClearableData data;
    QString caption;
};

// In the order the tables are emptied; the boxes keep the object names stored layouts know.
const Box boxes[] = {
    {ClearableData::Clients, u"工程项目档案资料"_s},
    {ClearableData::FollowUps, u"项目回访记录"_s},
    {ClearableData::Repairs, u"项目维修记录"_s},
    {ClearableData::Complaints, u"项目投诉记录"_s},
    {ClearableData::Codes, u"选项设置"_s},
};
} // namespace

DataClearingWindow::DataClearingWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"FrmDataClear"_s);
    setWindowTitle(u"数据清理"_s);

    auto* heading = new QLabel(u"数据清理"_s, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto* group = new QGroupBox(u"请选择要清理的数据"_s, this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 5; ++i) {
        m_boxes[i] = new QCheckBox(boxes[i].caption, group);
        m_boxes[i]->setObjectName(u"CheckBox"_s + QString::number(i + 1));
        grid->addWidget(m_boxes[i], i, 0);
    }
    // The records belong to the customers: they follow the customers' box, and may be changed by hand
    // afterwards.
    connect(m_boxes[0], &QCheckBox::toggled, this, [this](bool ticked) {
        for (int i = 1; i <= 3; ++i)
            m_boxes[i]->setChecked(ticked);
    });
    auto* btnAll = new QPushButton(u"全选"_s, group);
    btnAll->setObjectName(u"btnAll"_s);
    auto* btnNone = new QPushButton(u"全清"_s, group);
    btnNone->setObjectName(u"btnNone"_s);
    connect(btnAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(btnNone, &QPushButton::clicked, this, [this] { tickAll(false); });
    grid->addWidget(btnAll, 0, 1);
    grid->addWidget(btnNone, 1, 1);
    grid->setColumnStretch(0, 1);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* note = new QLabel(u"    清理掉不需要的数据，及测试数据，数据被清理将不能恢复，请做好备份"_s, this);
    note->setObjectName(u"lblNote"_s);
    note->setWordWrap(true);
    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(icon, 0, Qt::AlignTop);
    noteRow->addWidget(note, 1);

    auto* btnOK = new QPushButton(u"确定"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    auto* btnClose = new QPushButton(u"关闭"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    connect(btnOK, &QPushButton::clicked, this, &DataClearingWindow::clearChosen);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(group);
    layout->addWidget(line);
    layout->addLayout(noteRow);
    layout->addLayout(buttons);
    // No button is the default: Enter presses only the button that has the focus, never 确定 from a box.
    setMinimumWidth(420);
}

QList<ClearableData> DataClearingWindow::chosen() const
{
    QList<ClearableData> out;
    for (int i = 0; i < 5; ++i) {
        if (m_boxes[i]->isChecked())
            out << boxes[i].data;
    }
    return out;
}

void DataClearingWindow::tickAll(bool ticked)
{
    for (QCheckBox* box : m_boxes)
        box->setChecked(ticked);
}

void DataClearingWindow::clearChosen()
{
    Prompter& prompter = m_database.prompter();
    if (prompter.showMessage(u"数据清理，将删除所有列表框所选中的所有数据表的数据，\n"
                             "建议您在清理之前，备份当前数据，真的要清除当前数据吗？"_s,
            MessKind::RiskyQuestion)
        != 1)
        return;
    // Once backups exist, the offer "先备份" goes here: a backup of the database as it stands,
    // and the clearing only after that backup succeeded or the operator declined it.
    QString why;
    if (!clearData(m_database, chosen(), &why)) {
        prompter.showMessage(u"操作失败，请检查连接..."_s, MessKind::Error);
        return;
    }
    prompter.showMessage(u"数据清理成功！"_s, MessKind::Information);
}

void runDataClearing(Database& database)
{
    DataClearingWindow window(database);
    database.prompter().execDialog(window);
}
