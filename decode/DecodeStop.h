#pragma once
// A decode that runs on a thread asked to stop (the program is closing) ends early: its
// output writes are refused, so the decoder deletes the unfinished file and keeps the
// parts, and the thread reaches its message loop long before the stop wait runs out.
// Only work inside a DecodeStopScope is stopped; other writers on the thread (queue files,
// histories) go on.

class DecodeStopScope {
public:
    DecodeStopScope();
    ~DecodeStopScope();
    DecodeStopScope(const DecodeStopScope&) = delete;
    DecodeStopScope& operator=(const DecodeStopScope&) = delete;
};

// True inside a DecodeStopScope on a thread whose stop was asked for. Asked for every
// decoded line and every write, so it makes no kernel call.
bool DecodeStopRequested();

