#pragma once
// The UnRAR calls the program makes, as its own layer over the static libarchive:
// open a set at one volume, read file headers one by one, extract, test or skip each file,
// close. RAR 1.5-4 and RAR5, single archives and volume sets. The layer reads the volumes
// that follow by their names, announcing each through the callback, and asks through the
// callback for a volume that is missing or a password; an answer of -1 stops with an error.
//
// Archived names are outside input: extraction refuses absolute names, drive letters, "..",
// ":" (streams), device names and links, so nothing is written outside the folder given.
// A file is written under a temporary name and gets its own name only when it is whole.
#include <cstddef>
#include <cstdint>
#include <string>

// Results.
enum : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,        // a broken header, or data that fails its checksum
    ERAR_BAD_ARCHIVE = 13,     // not a RAR archive
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,           // a volume cannot be opened (missing, refused by the callback)
    ERAR_ECREATE = 16,         // an output file or folder cannot be made, or its name is refused
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_SMALL_BUF = 20,
    ERAR_UNKNOWN = 21,         // also: the callback stopped the extraction
    ERAR_MISSING_PASSWORD = 22,
};

// Open modes.
enum : unsigned { RAR_OM_LIST = 0, RAR_OM_EXTRACT = 1 };
// Operations of RARProcessFile.
enum : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };
// Callback messages and the two kinds of volume change.
enum : unsigned { UCM_CHANGEVOLUME = 0, UCM_PROCESSDATA = 1, UCM_NEEDPASSWORD = 2 };
enum : intptr_t { RAR_VOL_ASK = 0, RAR_VOL_NOTIFY = 1 };

// The callback: UCM_CHANGEVOLUME with p1 the volume's name (a buffer of kRarVolumeNameSize
// bytes that an answer to an ask may rewrite) and p2 RAR_VOL_ASK (missing) or
// RAR_VOL_NOTIFY (opened); UCM_PROCESSDATA with p1 the bytes and p2 their count;
// UCM_NEEDPASSWORD with p1 a buffer and p2 its size. -1 stops.
typedef int (*UNRARCALLBACK)(unsigned message, intptr_t userData, intptr_t p1, intptr_t p2);
const size_t kRarVolumeNameSize = 1024;

struct RAROpenArchiveDataEx {
    const char* ArcName = nullptr;  // the volume to start at
    unsigned OpenMode = RAR_OM_EXTRACT;
    unsigned OpenResult = 0;        // out
    char* CmtBuf = nullptr;         // the archive comment is never filled: CmtSize 0, CmtState 0
    unsigned CmtBufSize = 0;
    unsigned CmtSize = 0;
    unsigned CmtState = 0;
    unsigned Flags = 0;             // out: the main header flags (RAR 1.5-4 bits)
};

// File header flags.
enum : unsigned { RHDF_ENCRYPTED = 0x04, RHDF_DIRECTORY = 0x20, RHDF_LINK = 0x80 };

const size_t kRarNameSize = 1024;

struct RARHeaderData {
    char ArcName[kRarNameSize];      // the volume the header was read from
    char FileName[kRarNameSize];     // the archived name in the program's code page, "\" separators
    wchar_t FileNameW[kRarNameSize]; // the same in full
    unsigned Flags;
    uint64_t UnpSize;
    uint32_t FileAttr;
    int64_t FileTime;                // seconds since 1970, 0 when none
};

typedef void* RARHANDLE;

// Null on failure, with OpenResult ERAR_EOPEN (cannot be opened), ERAR_BAD_ARCHIVE (not a
// RAR volume) or ERAR_NO_MEMORY.
RARHANDLE RAROpenArchiveEx(RAROpenArchiveDataEx* data);
void RARSetCallback(RARHANDLE handle, UNRARCALLBACK callback, intptr_t userData);
// 0 with the next header; ERAR_END_ARCHIVE at the end; ERAR_BAD_DATA for a broken header;
// ERAR_EOPEN when a volume was missing; ERAR_MISSING_PASSWORD for encrypted headers.
int RARReadHeader(RARHANDLE handle, RARHeaderData* header);
// Extracts (into destPath joined with the archived name, or to destName when given), tests
// (reads and checks) or skips the file of the last header.
int RARProcessFile(RARHANDLE handle, int operation, const char* destPath, const char* destName);
int RARCloseArchive(RARHANDLE handle);

// The archived name as a path inside the extraction folder ("/" made "\", empty and "."
// steps dropped), or false when the name is refused.
bool RarCleanEntryName(const wchar_t* name, std::wstring& cleaned);
