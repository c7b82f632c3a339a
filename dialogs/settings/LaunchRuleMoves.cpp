/*
 * Turns a move or a drop of selected rows into single-row steps that a caller can replay on its
 * own list. Every step is worked out against the rows as the earlier steps left them, so steps
 * must be replayed in order and without gaps. The selection flags go through the same steps and
 * end up describing the new order.
 */
#include "dialogs/settings/LaunchRuleMoves.h"

namespace {

// Records a step and applies it to selected at once, so the caller's walk sees the new positions.
// A step that goes nowhere or off either end is dropped.
void Step(std::vector<RowMove>& moves, std::vector<bool>& selected, int from, int to)
{
    const int count = static_cast<int>(selected.size());
    if (from == to || to < 0 || to >= count) return;
    moves.emplace_back(from, to);
    ApplyRowMoves(selected, {RowMove(from, to)});
}

} // namespace

std::vector<RowMove> PlanLaunchRuleMove(LaunchRuleMove kind, std::vector<bool>& selected)
{
    std::vector<RowMove> moves;
    const int count = static_cast<int>(selected.size());
    int found = 0;
    switch (kind) {
    case LaunchRuleMove::ToTop:
        // Each row moved lands above the walk, so the rows still to walk keep their places.
        for (int i = 0; i < count; ++i)
            if (selected[static_cast<size_t>(i)]) Step(moves, selected, i, found++);
        break;
    case LaunchRuleMove::Up:
        for (int i = 0; i < count; ++i)
            if (selected[static_cast<size_t>(i)]) Step(moves, selected, i, i - 1);
        break;
    // Walks from the bottom: from the top, a row just moved down would be met again and carried on
    // to the end.
    case LaunchRuleMove::Down:
        for (int i = count - 1; i >= 0; --i)
            if (selected[static_cast<size_t>(i)]) Step(moves, selected, i, i + 1);
        break;
    // With rows 1 and 3 of five selected, the steps are 3 to 4, then 1 to 3.
    case LaunchRuleMove::ToBottom:
        for (int i = count - 1; i >= 0; --i)
            if (selected[static_cast<size_t>(i)]) Step(moves, selected, i, count - ++found);
        break;
    }
    return moves;
}

std::vector<RowMove> PlanLaunchRuleDrop(int target, std::vector<bool>& selected)
{
    std::vector<RowMove> moves;
    const int count = static_cast<int>(selected.size());
    if (target < 0 || target > count) return moves;
    if (target < count && selected[static_cast<size_t>(target)]) return moves;
    // The order wanted: the rows above the target that stay, the dragged rows, the rest.
    std::vector<int> order;
    for (int i = 0; i < target; ++i)
        if (!selected[static_cast<size_t>(i)]) order.push_back(i);
    size_t firstDragged = order.size();
    for (int i = 0; i < count; ++i)
        if (selected[static_cast<size_t>(i)]) order.push_back(i);
    // Nothing was added, so no row is selected.
    if (order.size() == firstDragged) return moves;
    for (int i = target; i < count; ++i)
        if (!selected[static_cast<size_t>(i)]) order.push_back(i);
    // Each place in turn gets its row from further down.
    std::vector<int> now(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) now[static_cast<size_t>(i)] = i;
    // Places before this one are settled, so the search starts here. With four rows, row 0 dropped
    // at 3 wants the order 1, 2, 0, 3 and takes the steps 1 to 0 and 2 to 1.
    for (int place = 0; place < count; ++place) {
        int from = place;
        while (now[static_cast<size_t>(from)] != order[static_cast<size_t>(place)]) ++from;
        if (from != place) {
            moves.emplace_back(from, place);
            ApplyRowMoves(now, {RowMove(from, place)});
        }
    }
    ApplyRowMoves(selected, moves);
    return moves;
}
