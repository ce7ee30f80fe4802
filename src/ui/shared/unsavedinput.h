#pragma once

#include <functional>

class Prompter;

// What an editor does before changed input is left (closing, or the record navigator moving on):
// asks "数据已修改，是否保存？". 是 saves, and leaving goes on only when the save worked; 否 leaves
// the input; 取消 stays. Gives true when leaving may go on. Unchanged input is left without asking.
bool confirmLeavingInput(Prompter& prompter, bool changed, const std::function<bool()>& save);

// The row the record navigator goes to from row in a list of count rows: step 0 first, 1 prior,
// 2 next, anything else last.
int navigatorTarget(int step, int row, int count);
