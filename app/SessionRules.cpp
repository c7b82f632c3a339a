/*
 * Turns facts about a search session into one decision at a time, by plain tests on the arguments
 * alone. No state is kept between calls, so the rules can be asked in any order and the same facts
 * give the same answer. Where a rule has several tests the first match wins, so their order is
 * part of the rule.
 */
#include "app/SessionRules.h"

AfterSearchAction RuleAfterSearch(bool stopping, bool autoNext, bool hasResults, bool autoOn)
{
    // A stop shows what was loaded, and nothing automatic follows it.
    if (stopping)
        return AfterSearchAction::Nothing;
    // Tested before Auto: with both on, an empty result steps on, and a result with articles falls
    // through to QueueAll.
    if (autoNext && !hasResults)
        return AfterSearchAction::NextGroup;
    if (autoOn)
        return AfterSearchAction::QueueAll;
    return AfterSearchAction::Nothing;
}

NothingStartedAction RuleNothingStarted(bool autoOn, bool hasResults)
{
    if (!autoOn)
        return NothingStartedAction::Nothing;
    return hasResults ? NothingStartedAction::NextGroup : NothingStartedAction::Refresh;
}

QueueEmptyAction RuleQueueEmpty(const QueueEmptyFacts& f)
{
    if (f.autoOn)
        return QueueEmptyAction::NextGroup;
    // An NZB session has Auto forced off and no group to step to: in an unattended run it
    // would stay open for ever, and the program with it.
    if (f.closeSwitch && f.noGroups && f.queueEmpty && !f.slotBusy)
        return QueueEmptyAction::EndRun;
    if (f.hangupAfterSearch)
        return QueueEmptyAction::StopAndHangUp;
    return QueueEmptyAction::Nothing;
}

LastGroupAction RuleLastGroup(const LastGroupFacts& f)
{
    if (!f.queueEmpty)
        return LastGroupAction::Nothing;
    if (f.autoOn || f.unattended)
        return LastGroupAction::EndRun;
    if (f.hangupAfterSearch || f.hangUpWhenDone)
        return LastGroupAction::HangUp;
    return LastGroupAction::Nothing;
}

bool RuleChains(bool atLastGroup, bool namesChain, bool queueEmpty)
{
    return atLastGroup && namesChain && queueEmpty;
}

bool RuleFlashAtEnd(bool loop, bool schedLoop) { return !loop && !schedLoop; }

bool RuleQNext(const QNextFacts& f)
{
    if (f.headerJobBusy || !f.autoOn || !f.hasQueue)
        return false;
    if (f.atLastGroup && !f.listEmpty)
        return false;
    // With qnext 3 the step comes at 1, 2 or 3 queued articles. At 0 queued it is left to
    // RuleQueueEmpty, and qnext 0 never matches.
    return f.queued >= 1 && f.queued <= f.qnext;
}

bool RuleTimeUp(int limitSeconds, bool startSet, bool autoOn, unsigned long long elapsedSeconds)
{
    // A negative limit must stop here, since the cast below would turn it into a huge number.
    if (limitSeconds <= 0 || !startSet || !autoOn)
        return false;
    return elapsedSeconds >= static_cast<unsigned long long>(limitSeconds);
}

bool RuleCloseOnTick(bool hasDownloader, bool timeUp, int busySlots)
{
    return hasDownloader && timeUp && busySlots == 0;
}

int RuleDynMaxUp(int current, int configured)
{
    // Limit 4: 3 becomes 4, 4 stays, and -5 becomes 1. A value above the limit is not lowered.
    if (current < configured)
        return current + 1 < 1 ? 1 : current + 1;
    return current;
}

// Stops at 1: 2 becomes 1, and 1 stays.
int RuleDynMaxDown(int current) { return current >= 2 ? current - 1 : current; }

AuthFailureAction RuleAuthFailure(bool retryPassword, bool chained, bool closeSwitch, bool autoOn)
{
    if (retryPassword)
        return AuthFailureAction::Nothing;
    if (chained)
        return AuthFailureAction::StopAndChain;
    if (closeSwitch && autoOn)
        return AuthFailureAction::StopAndCloseProgram;
    return AuthFailureAction::Stop;
}

bool RuleHangUpOnClose(bool hangupAfterSearch, bool autoOn, bool unattended, bool hangUpWhenDone)
{
    return hangupAfterSearch || (autoOn && unattended && hangUpWhenDone);
}

bool RuleMayHangUp(bool anySessionBusy) { return !anySessionBusy; }
