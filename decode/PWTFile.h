#pragma once
// Part files (".PWT") and part sets in a Parts folder: names, reading names back,
// finding and deleting sets, completeness, normalising, and numbered output files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PWTFile {
public:
    virtual ~PWTFile() {}

    static std::string BuildPartFileName(const char* setName, int part, int total);
    static std::string BuildPartFilePath(const char* folder, const char* setName, int part, int total);
    static bool GetPartFileNameStr(std::string& out, const char* setName, int part, int total);
    // Newly allocated names: GetPartFileName with new[] (free with delete[]),
    // GetPartFileNameC with malloc (free with free).
    static char* GetPartFileName(const char* setName, int part, int total);
    static char* GetPartFileNameC(const char* setName, int part, int total);
    static bool MakeSetPattern(std::string& pattern, const char* folder, const char* setName, int total);
    static std::string BuildSetWildcard(const char* folder, const char* setName, int total);

    static bool ParseName(const char* path, std::string* folder, std::string* setName, int* part, int* total);
    static int FindLowestPart(const char* folder, const char* setName, int total);
    // The part numbers of the set present in the folder (1 to total), in ascending order:
    // what a loop over a set's parts walks, whatever total an article claimed.
    // The part numbers of the set present in the folder, ascending. totalBytes, when given,
    // receives the sum of their file sizes.
    static std::vector<int> ListParts(const char* folder, const char* setName, int total,
                                      uint64_t* totalBytes = nullptr);
    static bool IsSetComplete(const char* folder, const char* setName, int total, bool verbose);
    // The same answer for the set of a part this process has just stored, asked once per
    // stored article: the folder is listed when a set is first asked about (parts from
    // earlier runs count) and again only once the parts known here reach the total, so an
    // article costs no look-up of a missing file (under Wine a scan of the whole folder).
    static bool IsSetCompleteAfterStoring(const char* folder, const char* setName, int part, int total,
                                          bool verbose);
    // How many folder listings, existence look-ups and part opens the set checks made.
    static uint64_t FileSystemCalls();
    static bool DeleteSet(const char* folder, const char* setName, int total, uint32_t method);
    static void DeleteOldParts(const char* folder, uint32_t ageDays, uint32_t method);
    static void RemoveEmptyFolders(const char* folder, uint32_t ageDays, uint32_t method);
    static std::string NormalizePartName(const char* path);
    static void NormalizeFolder(const char* folder, bool recurse);

    // folder + name(n).ext; outName receives the numbered name. Null for a missing argument.
    static char* MakeUniqueName(const char* folder, const char* name, int n, std::string& outName);
    // Opens folder\name for binary writing; without overwrite, an existing name is kept
    // and the first free name(n).ext is used instead. outName tells which.
    static FILE* OpenOutputFile(const char* folder, const char* name, std::string& outName, bool overwrite);

    // folder joined with name by "\" unless the folder is empty or ends in "\" or "/".
    static std::string JoinPath(const char* folder, const char* name);
};
