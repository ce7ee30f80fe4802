/*
 * Two small decisions for editors: whether leaving changed input may go on, and which row a
 * navigator step lands on.
 */
#include "ui/shared/unsavedinput.h"

#include "core/prompts.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

bool confirmLeavingInput(Prompter& prompter, bool changed, const std::function<bool()>& save)
{
    if (!changed)
        return true;
    switch (prompter.questionWithCancel(u"数据已修改，是否保存？"_s)) {
    case 1:
        return save();
    case 2:
        return true;
    default:
        return false;
    }
}

int navigatorTarget(int step, int row, int count)
{
    switch (step) {
    case 0:
        return 0;
    case 1:
        // Clamped: with 5 rows, prior from row 0 stays at 0.
        return qMax(0, row - 1);
    case 2:
        return qMin(count - 1, row + 1);
    default:
        return count - 1;
    }
}
