#pragma once
// The shared record of a download-queue item: the folder chosen for its decoded file
// (empty when none) and a reference count. The queue item holds one reference and the
// connection fetching the article another, so either may go first.
#include <windows.h>

#include <string>

class CQueueAdditional {
public:
    CQueueAdditional() = default;
    explicit CQueueAdditional(const std::string& folder) : Folder(folder) {}
    CQueueAdditional(const CQueueAdditional&) = delete;
    CQueueAdditional& operator=(const CQueueAdditional&) = delete;

    LONG AddRef() { return InterlockedIncrement(&m_RefCount); }
    // Deletes the record when the last reference goes; returns the count left.
    LONG Release()
    {
        LONG left = InterlockedDecrement(&m_RefCount);
        if (left == 0)
            delete this;
        return left;
    }

    std::string Folder;

private:
    ~CQueueAdditional() = default;
    volatile LONG m_RefCount = 1;   // the creator's
};
