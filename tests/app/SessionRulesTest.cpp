// The automatic rules of a search session, row by row, without windows or connections.
#include <gtest/gtest.h>

#include "app/SessionRules.h"
#include "support/PlainServerList.h"

namespace {

// The rows fix an order of precedence: a stop wins over everything, then Auto Next when there are
// no results, then Auto, which queues. With none of these nothing happens.
TEST(SessionRules, AfterSearch)
{
    struct Row {
        bool stopping, autoNext, results, autoOn;
        AfterSearchAction want;
    } rows[] = {
        {false, true, false, false, AfterSearchAction::NextGroup},
        {false, true, false, true, AfterSearchAction::NextGroup},   // Auto Next wins on no results
        {false, true, true, true, AfterSearchAction::QueueAll},
        {false, false, true, true, AfterSearchAction::QueueAll},
        {false, false, false, true, AfterSearchAction::QueueAll},   // Download All then moves on
        {false, true, true, false, AfterSearchAction::Nothing},
        {false, false, false, false, AfterSearchAction::Nothing},
        {true, true, false, true, AfterSearchAction::Nothing},      // a stop: nothing automatic
        {true, false, true, true, AfterSearchAction::Nothing},
    };
    // The flags are printed as digits in argument order, so a failing row can be found in the
    // table: 0101 is the row with only autoNext and autoOn set.
    for (const Row& r : rows)
        EXPECT_EQ(RuleAfterSearch(r.stopping, r.autoNext, r.results, r.autoOn), r.want)
            << r.stopping << r.autoNext << r.results << r.autoOn;
}

// The first argument is the gate: while it is false nothing happens, whatever the second says.
// When it is true, the second chooses between moving to the next group and refreshing.
TEST(SessionRules, NothingStarted)
{
    EXPECT_EQ(RuleNothingStarted(false, true), NothingStartedAction::Nothing);
    EXPECT_EQ(RuleNothingStarted(false, false), NothingStartedAction::Nothing);
    EXPECT_EQ(RuleNothingStarted(true, true), NothingStartedAction::NextGroup);
    EXPECT_EQ(RuleNothingStarted(true, false), NothingStartedAction::Refresh);
}

// Auto comes first and leads to the next group even when hang-up and close are set. Ending the run
// comes before hanging up, but needs four facts at once: the close switch, no groups, an empty
// queue and no busy slot.
TEST(SessionRules, QueueEmpty)
{
    struct Row {
        bool autoOn, hangup, close, noGroups, queueEmpty, slotBusy;
        QueueEmptyAction want;
    } rows[] = {
        {true, false, false, false, true, false, QueueEmptyAction::NextGroup},
        {true, true, true, false, true, false, QueueEmptyAction::NextGroup},
        {false, true, false, false, true, false, QueueEmptyAction::StopAndHangUp},
        {false, false, false, false, true, false, QueueEmptyAction::Nothing},
        // An NZB session (no groups) in an unattended run ends itself ...
        {false, false, true, true, true, false, QueueEmptyAction::EndRun},
        {false, true, true, true, true, false, QueueEmptyAction::EndRun},
        // ... but not in a normal run, not while a slot works, not with items left.
        {false, false, false, true, true, false, QueueEmptyAction::Nothing},
        {false, false, true, true, true, true, QueueEmptyAction::Nothing},
        {false, false, true, true, false, false, QueueEmptyAction::Nothing},
        // A session with groups and Auto off keeps its manual rule under "close".
        {false, false, true, false, true, false, QueueEmptyAction::Nothing},
    };
    for (const Row& r : rows) {
        // The facts are copied by name, so the column order of Row need not match the field order
        // of QueueEmptyFacts.
        QueueEmptyFacts f;
        f.autoOn = r.autoOn;
        f.hangupAfterSearch = r.hangup;
        f.closeSwitch = r.close;
        f.noGroups = r.noGroups;
        f.queueEmpty = r.queueEmpty;
        f.slotBusy = r.slotBusy;
        EXPECT_EQ(RuleQueueEmpty(f), r.want) << r.autoOn << r.hangup << r.close << r.noGroups << r.queueEmpty
                                             << r.slotBusy;
    }
}

// A queue that still holds items blocks every action. With an empty queue, Auto or an unattended
// run ends the run, and only without both does either hang-up flag lead to HangUp.
TEST(SessionRules, LastGroup)
{
    struct Row {
        bool queueEmpty, autoOn, unattended, hangup, whenDone;
        LastGroupAction want;
    } rows[] = {
        {true, false, false, true, false, LastGroupAction::HangUp},
        {true, false, false, false, true, LastGroupAction::HangUp},
        {true, false, false, false, false, LastGroupAction::Nothing},
        {true, true, false, false, false, LastGroupAction::EndRun},
        {true, false, true, false, false, LastGroupAction::EndRun},
        {true, true, true, true, true, LastGroupAction::EndRun},   // the close does its own hang-up
        {false, true, true, true, true, LastGroupAction::Nothing}, // still downloading
        {false, false, false, true, false, LastGroupAction::Nothing},
    };
    for (const Row& r : rows) {
        LastGroupFacts f;
        f.queueEmpty = r.queueEmpty;
        f.autoOn = r.autoOn;
        f.unattended = r.unattended;
        f.hangupAfterSearch = r.hangup;
        f.hangUpWhenDone = r.whenDone;
        EXPECT_EQ(RuleLastGroup(f), r.want) << r.queueEmpty << r.autoOn << r.unattended << r.hangup << r.whenDone;
    }
}

// A chain needs all three conditions, so each one is switched off in turn. The flash is the
// opposite case: either flag alone is enough to prevent it.
TEST(SessionRules, ChainsAndFlash)
{
    EXPECT_TRUE(RuleChains(true, true, true));
    EXPECT_FALSE(RuleChains(false, true, true));
    EXPECT_FALSE(RuleChains(true, false, true));
    EXPECT_FALSE(RuleChains(true, true, false));
    EXPECT_TRUE(RuleFlashAtEnd(false, false));
    EXPECT_FALSE(RuleFlashAtEnd(true, false));
    EXPECT_FALSE(RuleFlashAtEnd(false, true));
}

// The early move happens while the queue holds between 1 and qnext items, both ends included: with
// qnext 5, counts of 5 and 1 move on, 6 and 0 do not. With qnext 0 no count can fit that range,
// which turns the rule off.
TEST(SessionRules, QNext)
{
    struct Row {
        bool busy, autoOn, hasQueue, atLast, listEmpty;
        int queued, qnext;
        bool want;
    } rows[] = {
        {false, true, true, false, false, 5, 5, true},
        {false, true, true, false, false, 1, 5, true},
        {false, true, true, false, false, 6, 5, false},   // not before the queue shrinks to n
        {false, true, true, false, false, 0, 5, false},   // an empty queue has its own rule
        {false, true, true, true, false, 5, 5, false},    // never at the last group
        {false, true, true, true, true, 5, 5, true},      // an empty list has no last group
        {true, true, true, false, false, 5, 5, false},    // a header job is running
        {false, false, true, false, false, 5, 5, false},
        {false, true, false, false, false, 5, 5, false},
        {false, true, true, false, false, 1, 0, false},   // the default 0 never moves early
    };
    for (const Row& r : rows) {
        QNextFacts f;
        f.headerJobBusy = r.busy;
        f.autoOn = r.autoOn;
        f.hasQueue = r.hasQueue;
        f.atLastGroup = r.atLast;
        f.listEmpty = r.listEmpty;
        f.queued = r.queued;
        f.qnext = r.qnext;
        // The slash keeps the two numbers apart from the flags: the row with six items queued
        // prints as 01100 6/5.
        EXPECT_EQ(RuleQNext(f), r.want) << r.busy << r.autoOn << r.hasQueue << r.atLast << r.listEmpty << " "
                                        << r.queued << "/" << r.qnext;
    }
}

// The limit counts as reached at the exact value: with 60, an elapsed 59 is too early and 60 is
// enough. A limit of 0 or below means no limit, and either flag being false switches the check
// off.
TEST(SessionRules, TimeLimitAndTick)
{
    EXPECT_FALSE(RuleTimeUp(60, true, true, 59));
    EXPECT_TRUE(RuleTimeUp(60, true, true, 60));
    EXPECT_TRUE(RuleTimeUp(60, true, true, 61));
    EXPECT_FALSE(RuleTimeUp(60, true, false, 600));   // Auto off: the limit is ignored
    EXPECT_FALSE(RuleTimeUp(0, true, true, 600));
    EXPECT_FALSE(RuleTimeUp(-5, true, true, 600));
    EXPECT_FALSE(RuleTimeUp(60, false, true, 600));
    // Both flags must be set and the count must be exactly 0; a single remaining one keeps the
    // program open.
    EXPECT_TRUE(RuleCloseOnTick(true, true, 0));
    EXPECT_FALSE(RuleCloseOnTick(true, true, 1));
    EXPECT_FALSE(RuleCloseOnTick(true, false, 0));
    EXPECT_FALSE(RuleCloseOnTick(false, true, 0));
}

// Going up stops at the setting and going down stops at 1. Neither rule repairs a value that is
// already outside: 6 with a setting of 4 stays 6, and 0 stays 0 instead of being raised to 1.
TEST(SessionRules, DynamicLimitStaysWithinOneAndTheSetting)
{
    EXPECT_EQ(RuleDynMaxUp(3, 4), 4);
    EXPECT_EQ(RuleDynMaxUp(4, 4), 4);
    EXPECT_EQ(RuleDynMaxUp(6, 4), 6);   // above: no step (the setter clamps)
    EXPECT_EQ(RuleDynMaxDown(2), 1);
    EXPECT_EQ(RuleDynMaxDown(1), 1);
    EXPECT_EQ(RuleDynMaxDown(0), 0);
}

// The arguments are tested from left to right. The first suppresses any action, the second chains
// to another list, and closing the program needs the third and fourth together; with only one of
// these the session just stops.
TEST(SessionRules, AuthFailureAndHangUps)
{
    EXPECT_EQ(RuleAuthFailure(true, true, true, true), AuthFailureAction::Nothing);
    EXPECT_EQ(RuleAuthFailure(false, true, true, true), AuthFailureAction::StopAndChain);
    EXPECT_EQ(RuleAuthFailure(false, false, true, true), AuthFailureAction::StopAndCloseProgram);
    EXPECT_EQ(RuleAuthFailure(false, false, true, false), AuthFailureAction::Stop);
    EXPECT_EQ(RuleAuthFailure(false, false, false, true), AuthFailureAction::Stop);

    // The first flag is enough by itself. Without it the other three must all be true, so each of
    // them is switched off once below.
    EXPECT_TRUE(RuleHangUpOnClose(true, false, false, false));
    EXPECT_TRUE(RuleHangUpOnClose(false, true, true, true));
    EXPECT_FALSE(RuleHangUpOnClose(false, true, true, false));
    EXPECT_FALSE(RuleHangUpOnClose(false, false, true, true));
    EXPECT_FALSE(RuleHangUpOnClose(false, true, false, true));
    // A plain negation: the flag being set forbids the hang-up.
    EXPECT_TRUE(RuleMayHangUp(false));
    EXPECT_FALSE(RuleMayHangUp(true));
}

} // namespace
