#include "decode/OverlappedWriter.h"

#include "decode/DecodeBlockPool.h"
#include "decode/DecodeStop.h"
#include "decode/OutputFileBuf.h"
#include "foundation/StreamSeek.h"

#include <cstdio>
#include <utility>

namespace {
volatile LONG g_useThread = 0;
} // namespace

void OverlappedWriter::UseThread(bool use)
{
    InterlockedExchange(&g_useThread, use ? 1 : 0);
}

bool OverlappedWriter::ThreadUsed()
{
    return InterlockedCompareExchange(&g_useThread, 0, 0) != 0;
}

OverlappedWriter::OverlappedWriter(OutputFileBuf& output, bool threaded) : m_output(output)
{
    for (Block& b : m_blocks)
        m_free[m_freeCount++] = &b;
    if (threaded)
        m_thread = CreateThread(nullptr, 0, &OverlappedWriter::ThreadProc, this, 0, nullptr);
}

OverlappedWriter::~OverlappedWriter()
{
    Finish();
}

bool OverlappedWriter::Failed() const
{
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_failed), 0, 0) != 0;
}

void OverlappedWriter::MarkFailed()
{
    InterlockedExchange(&m_failed, 1);
}

uint8_t* OverlappedWriter::Space(size_t n)
{
    if (m_current && m_current->bytes.size() - m_current->fill >= n)
        return m_current->bytes.data() + m_current->fill;
    if (m_current && m_current->fill > 0)
        HandOff();
    if (!m_current) {
        AcquireSRWLockExclusive(&m_lock);
        // The thread gives a block back as soon as it has written it.
        while (m_freeCount == 0)
            SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
        m_current = m_free[--m_freeCount];
        ReleaseSRWLockExclusive(&m_lock);
        if (m_current->bytes.empty())
            m_current->bytes = TakeDecodeBlock(kBlockSize);
        m_current->fill = 0;
        m_current->offset = m_position;
    }
    // A line longer than a block: this block grows to hold it whole.
    if (m_current->bytes.size() < n)
        m_current->bytes.resize(n);
    return m_current->bytes.data();
}

bool OverlappedWriter::Commit(size_t n)
{
    if (m_current) {
        m_current->fill += n;
        m_position += n;
    }
    // As every write of a decode asks (OutputFileBuf): once a stop is asked for, nothing
    // more is written.
    if (DecodeStopRequested())
        MarkFailed();
    return !Failed();
}

bool OverlappedWriter::Seek(uint64_t position)
{
    // The bytes that follow on from the block stay in it; a jump starts a new block.
    if (m_current && m_current->fill > 0 && position != m_position)
        HandOff();
    else if (m_current && m_current->fill == 0)
        m_current->offset = position;
    m_position = position;
    return !Failed();
}

void OverlappedWriter::HandOff()
{
    Block* block = m_current;
    m_current = nullptr;
    if (!m_thread) {
        WriteBlock(*block);
        m_free[m_freeCount++] = block;
        return;
    }
    AcquireSRWLockExclusive(&m_lock);
    m_queue[m_queued++] = block;
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_changed);
}

void OverlappedWriter::WriteBlock(Block& block)
{
    if (block.fill == 0 || Failed())
        return;
    FILE* stream = m_output.Stream();
    bool ok = stream != nullptr;
    if (ok && (!m_streamPosKnown || m_streamPos != block.offset))
        ok = StreamSeek64(stream, int64_t(block.offset), SEEK_SET) == 0;
    if (ok)
        ok = fwrite(block.bytes.data(), 1, block.fill, stream) == block.fill;
    if (!ok) {
        MarkFailed();
        m_streamPosKnown = false;
        return;
    }
    m_streamPos = block.offset + block.fill;
    m_streamPosKnown = true;
}

DWORD WINAPI OverlappedWriter::ThreadProc(void* self)
{
    static_cast<OverlappedWriter*>(self)->Run();
    return 0;
}

void OverlappedWriter::Run()
{
    for (;;) {
        AcquireSRWLockExclusive(&m_lock);
        while (m_queued == 0 && !m_closing)
            SleepConditionVariableSRW(&m_changed, &m_lock, INFINITE, 0);
        if (m_queued == 0) {
            ReleaseSRWLockExclusive(&m_lock);
            return;
        }
        Block* block = m_queue[0];
        for (int i = 1; i < m_queued; ++i)
            m_queue[i - 1] = m_queue[i];
        --m_queued;
        ReleaseSRWLockExclusive(&m_lock);

        WriteBlock(*block);

        AcquireSRWLockExclusive(&m_lock);
        m_free[m_freeCount++] = block;
        ReleaseSRWLockExclusive(&m_lock);
        WakeAllConditionVariable(&m_changed);
    }
}

bool OverlappedWriter::Finish()
{
    if (m_finished)
        return !Failed();
    m_finished = true;
    if (m_current && m_current->fill > 0)
        HandOff();
    m_current = nullptr;
    if (m_thread) {
        AcquireSRWLockExclusive(&m_lock);
        m_closing = true;
        ReleaseSRWLockExclusive(&m_lock);
        WakeAllConditionVariable(&m_changed);
        // The thread writes what is queued, then ends; only then are the blocks ours again.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    for (Block& b : m_blocks)
        GiveDecodeBlock(std::move(b.bytes));
    // The output's owner learns of it from Close() as of any write of its own.
    if (Failed())
        m_output.SetFailed();
    return !Failed();
}
