#pragma once
// The set decoder's output: the decoder decodes straight into large blocks, each written in
// one call. With a thread, the writer's own thread writes each full block while the decoder
// fills the next, so that decoding overlaps writing.
//
// Ownership: the blocks belong to the writer object. A block is the decoder's while it is
// filled and the thread's from its hand-off until it is written; Finish() (also run by the
// destructor) waits for the thread before any block goes back to the pool. Until Finish()
// returns, only the thread touches the output's stream.
//
// Failures: a failed seek or write (a full disk) sticks; later blocks are dropped unwritten,
// and Commit() and Finish() report it. A decode asked to stop (DecodeStop.h) is refused like
// a failed write; the question is asked on the decoder's thread, whose stop it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>

class OutputFileBuf;

class OverlappedWriter {
public:
    static const size_t kBlockSize = size_t(2) << 20;
    static const int kBlocks = 4;

    // output is open with nothing buffered. threaded false (or a thread that cannot be
    // made) writes each block on the caller's thread when it is handed off.
    OverlappedWriter(OutputFileBuf& output, bool threaded);
    ~OverlappedWriter();
    OverlappedWriter(const OverlappedWriter&) = delete;
    OverlappedWriter& operator=(const OverlappedWriter&) = delete;

    // Room for at least n contiguous bytes at the write position; valid until the next call.
    uint8_t* Space(size_t n);
    // The first n bytes of the last Space() are data. False once a write failed or a stop
    // was asked for.
    bool Commit(size_t n);
    // Where the next bytes go; writing past the end leaves zero bytes in between.
    bool Seek(uint64_t position);
    // Writes what is left and ends the thread; false when any seek or write failed.
    bool Finish();
    bool Failed() const;
    bool Threaded() const { return m_thread != nullptr; }

    // Whether the set decoder's writers use a thread. Off by default: under Wine on a loaded
    // machine the decoding thread's own file calls (open, read, close) slowed down by more
    // than the overlap gained; bench/decode/YEncBench.cpp prints both ways.
    static void UseThread(bool use);
    static bool ThreadUsed();

private:
    struct Block {
        std::vector<uint8_t> bytes;
        size_t fill = 0;
        uint64_t offset = 0;
    };

    static DWORD WINAPI ThreadProc(void* self);
    void Run();
    void HandOff();
    void WriteBlock(Block& block);
    void MarkFailed();

    OutputFileBuf& m_output;
    Block m_blocks[kBlocks];
    Block* m_current = nullptr;      // the decoder's block, or none
    uint64_t m_position = 0;         // where the decoder's next byte goes
    bool m_finished = false;

    // Shared with the thread, under the lock.
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
    Block* m_queue[kBlocks] = {};    // handed off, in order
    int m_queued = 0;
    Block* m_free[kBlocks] = {};
    int m_freeCount = 0;
    bool m_closing = false;
    volatile LONG m_failed = 0;

    // The thread's own.
    HANDLE m_thread = nullptr;
    uint64_t m_streamPos = 0;
    bool m_streamPosKnown = false;
};
