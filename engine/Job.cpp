/*
 * Reference counting, copying and state changes for queued jobs, plus the decode job, whose finish
 * can be claimed by one caller alone.
 */
#include "engine/Job.h"

#include <cstring>

StaticCriticalSection gJobLock;

// The count starts at 0, so each holder must AddRef first; a lone Release would give -1 and delete
// nothing.
Job::Job() : RefCount(0), Owner(nullptr), Type(0), State(kJobQueued) {}

Job::~Job() = default;

bool Job::GetDescription(char* buffer, size_t size)
{
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    return true;
}

Job& Job::operator=(const Job& other)
{
    if (this != &other) {
        // RefCount is not copied, since it counts the holders of this object.
        Owner = other.Owner;
        Type = other.Type;
        State = other.State;
    }
    return *this;
}

LONG Job::AddRef()
{
    return InterlockedIncrement(&RefCount);
}

LONG Job::Release()
{
    LONG count = InterlockedDecrement(&RefCount);
    if (count == 0) {
        delete this;
        return 0;
    }
    return count;
}

std::string Job::GetOutputPath() const
{
    CriticalSectionLock hold(gJobLock);
    // The copy is made before the lock is released.
    return OutputPath;
}

JobDecode::JobDecode(const std::string& name, uint32_t total, const std::string& partsFolder,
                     const std::string& destFolder, const std::string& destFile, const std::string& newsgroup,
                     uint32_t flags, bool keepParts, bool offerDelete, uint32_t deleteMethod)
    : Name(name), Total(total), PartsFolder(partsFolder), DestFolder(destFolder), DestFile(destFile),
      Newsgroup(newsgroup), Flags(flags), KeepParts(keepParts), OfferDelete(offerDelete),
      DeleteMethod(deleteMethod), Error(0), Decoded(false)
{
    Type = kJobTypeDecode;
}

JobDecode::~JobDecode() = default;

bool JobDecode::GetDescription(char* buffer, size_t size)
{
    if (!buffer) return false;
    const std::string text = "Decoding \"" + Name + "\"";
    // Needs room for the NUL: name "a.jpg" gives 16 characters, so size 16 fails with the buffer
    // untouched and 17 succeeds.
    if (size <= text.size()) return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool JobDecode::SetFinished()
{
    CriticalSectionLock hold(gJobLock);
    if (State == kJobFinished) return false;
    State = kJobFinished;
    return true;
}
