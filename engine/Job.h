#pragma once
// Work items of the engine's job queue. A job is shared by its creator (GUI thread), the
// queue and the manager working on it, so its count changes only by interlocked steps and
// the last Release deletes it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/CriticalSection.h"

// Guards the fields of every job that the owner reads while the worker may write them.
extern StaticCriticalSection gJobLock;

enum JobState : uint32_t { kJobQueued = 0, kJobClaimed = 1, kJobFinished = 2 };
enum : uint32_t { kJobTypeDecode = 6 };

class Job {
public:
    Job();
    virtual ~Job();
    Job(const Job&) = delete;

    // The display text, NUL-terminated; false for a null buffer or a size of 0.
    virtual bool GetDescription(char* buffer, size_t size);
    virtual Job& operator=(const Job& other);
    // Under the job lock: state 2; false when it was finished already.
    virtual bool SetFinished() = 0;

    LONG AddRef();
    // Deletes the job when the count reaches 0 and returns 0.
    LONG Release();
    void SetType(uint32_t type) { Type = type; }

    // The produced file's path, read under the job lock.
    std::string GetOutputPath() const;

    volatile LONG RefCount;
    HWND Owner;
    uint32_t Type;
    volatile uint32_t State;
    std::string OutputPath;
};

// Decode job flags.
enum : uint32_t {
    kJobFillMissing = 0x1,
    kJobForce = 0x2,
    kJobStoredSet = 0x4,
};

class JobDecode : public Job {
public:
    JobDecode(const std::string& name, uint32_t total, const std::string& partsFolder,
              const std::string& destFolder, const std::string& destFile, const std::string& newsgroup,
              uint32_t flags, bool keepParts, bool offerDelete, uint32_t deleteMethod);
    ~JobDecode() override;

    bool GetDescription(char* buffer, size_t size) override;
    bool SetFinished() override;

    std::string Name;
    uint32_t Total;
    std::string PartsFolder;
    std::string DestFolder;
    std::string DestFile;
    std::string Newsgroup;
    uint32_t Flags;
    bool KeepParts;
    bool OfferDelete;
    uint32_t DeleteMethod;
    std::string Poster;
    uint32_t Error;
    bool Decoded;
};
