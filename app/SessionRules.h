#pragma once
// The automatic rules of a search session as plain decisions: what happens after a
// refresh, when the queue runs dry, when the last group is passed, when an article is
// stored, on a tick, on a rejected login and on a dial-up hang-up. The session gathers the
// facts, asks here, and carries out the answer, so every rule can be checked without a
// window, a connection or a clock.

// After a refresh has been collated and searched.
enum class AfterSearchAction { Nothing, NextGroup, QueueAll };
AfterSearchAction RuleAfterSearch(bool stopping, bool autoNext, bool hasResults, bool autoOn);

// Download All, or Go, found nothing to start.
enum class NothingStartedAction { Nothing, NextGroup, Refresh };
NothingStartedAction RuleNothingStarted(bool autoOn, bool hasResults);

// The session's queue has become empty.
struct QueueEmptyFacts {
    bool autoOn = false;
    bool hangupAfterSearch = false;
    // The program was started with the "close" switch (an unattended run).
    bool closeSwitch = false;
    // The session has no groups (an NZB session) and none of its slots is busy.
    bool noGroups = false;
    bool queueEmpty = true;
    bool slotBusy = false;
};
enum class QueueEmptyAction { Nothing, NextGroup, StopAndHangUp, EndRun };
QueueEmptyAction RuleQueueEmpty(const QueueEmptyFacts& f);

// "Next group" was asked at the last group and there is no following one.
struct LastGroupFacts {
    bool queueEmpty = true;
    bool autoOn = false;
    bool unattended = false;
    bool hangupAfterSearch = false;
    bool hangUpWhenDone = false;
};
enum class LastGroupAction { Nothing, HangUp, EndRun };
LastGroupAction RuleLastGroup(const LastGroupFacts& f);

// Whether "next group" at the last group chains to the named list first.
bool RuleChains(bool atLastGroup, bool namesChain, bool queueEmpty);

// Whether the end of an automatic run flashes the main window's button.
bool RuleFlashAtEnd(bool loop, bool schedLoop);

// An article was stored: whether to fetch the next group's headers early.
struct QNextFacts {
    bool headerJobBusy = false;
    bool autoOn = false;
    bool hasQueue = true;
    bool atLastGroup = false;
    bool listEmpty = false;
    int queued = 0;
    int qnext = 0;
};
bool RuleQNext(const QNextFacts& f);

// The time limit: seconds since the start against the limit (0: none).
bool RuleTimeUp(int limitSeconds, bool startSet, bool autoOn, unsigned long long elapsedSeconds);

// The session tick closes the session when its time is up and no slot is busy.
bool RuleCloseOnTick(bool hasDownloader, bool timeUp, int busySlots);

// The dynamic connection limit after one step up or down (the limit it is, unchanged,
// when no step applies).
int RuleDynMaxUp(int current, int configured);
int RuleDynMaxDown(int current);

// A rejected login.
enum class AuthFailureAction { Nothing, StopAndChain, StopAndCloseProgram, Stop };
AuthFailureAction RuleAuthFailure(bool retryPassword, bool chained, bool closeSwitch, bool autoOn);

// Hang-up when a session closes.
bool RuleHangUpOnClose(bool hangupAfterSearch, bool autoOn, bool unattended, bool hangUpWhenDone);

// Whatever asks for a hang-up: the line goes only when no session is using it.
bool RuleMayHangUp(bool anySessionBusy);
