#pragma once
// The output-name questions every decoder asks: is the name blocked by the user's
// filename filter, and does a file of that name exist in the output folder or in one of
// the folders listed in "folders.txt".
#include <cstdint>
#include <mutex>
#include <string>

class CFilenameChecker {
public:
    virtual ~CFilenameChecker() {}
    // True when the decoded file's name (folder dropped) matches the filter expression
    // "gFilenameFilter"; never when bit 0x200 of "EDSF" switches the filter off.
    bool IsFiltered(const char* name);
};

class CDirChecker {
public:
    CDirChecker() = default;
    virtual ~CDirChecker();

    // Reads the list. A missing file is an empty list; a file that is there but cannot be
    // read or holds a NUL byte is left alone (false, logged), and SaveToFile then refuses
    // to replace it until a later load reads it.
    bool LoadFromFile(const char* path);
    // Writes a changed list; false when writing fails or the file could not be read.
    bool SaveToFile();
    void ToDialog(void* dialog, int controlId);
    void FromDialog(void* dialog, int controlId);
    void Clear();
    // The list text, and replacing it (as the Folders page does) marks it changed.
    std::string GetText();
    void SetText(const char* text);

    // True when a file or folder of that name exists in the output folder (alone) or in
    // a listed folder (with its subfolders where the line ends in '*').
    bool FileExists(const char* fileName, const char* outputFolder);

private:
    void MarkUnreadable(const char* why);

    std::string m_path;
    bool m_unreadable = false;
    std::mutex m_lock;
    bool m_dirty = false;
    uint32_t m_length = 0;
    char* m_text = nullptr;
};

// The one folder list of the program.
extern CDirChecker g_DirChecker;

// One folder searched for a name: true on a file or folder of that name, with the
// subfolders searched depth first when recursive.
bool FolderHoldsName(const std::string& folder, const char* name, bool recursive);
