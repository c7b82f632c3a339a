#pragma once
// How the Launcher page reorders its rules, worked out over the rows' selection alone so
// the list view and the rule array can follow the same steps. Free of windows.h.
#include <cstddef>
#include <utility>
#include <vector>

enum class LaunchRuleMove { ToTop, Up, Down, ToBottom };

// One step: the row at first goes to second (PWArray::Move).
using RowMove = std::pair<int, int>;

// The steps of a move for the selected rows (selected[i] for row i), in the order they
// are taken; selected is updated to where the rows stand afterwards. A step to a place
// outside the rows is left out, so with the first two rows selected Up only moves the
// second above the first.
std::vector<RowMove> PlanLaunchRuleMove(LaunchRuleMove kind, std::vector<bool>& selected);

// The steps that put the selected rows, in their order, right before the row target
// (a row index before the drop; the row count drops them at the end). Nothing when the
// target row is itself selected or nothing is selected. selected is updated.
std::vector<RowMove> PlanLaunchRuleDrop(int target, std::vector<bool>& selected);

// Applies the steps to any vector (the tests' stand-in for the rule array).
template <typename T>
void ApplyRowMoves(std::vector<T>& rows, const std::vector<RowMove>& moves)
{
    for (const RowMove& m : moves) {
        T value = rows[static_cast<size_t>(m.first)];
        rows.erase(rows.begin() + m.first);
        rows.insert(rows.begin() + m.second, value);
    }
}
