#pragma once
// "Dr. Partwell": the repair tool for stored part sets. The user picks one part file of a
// set, checks the set name, the number of parts and the destination in dialog 170, and
// the caller queues the set for decoding even with parts missing. ProcessPartsFolder
// finds every set under the Parts folder and describes one decode job for each.
// GUI thread only.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One decode job as the tool describes it; the caller (a higher layer) makes the queue's
// job from it with the same fields.
struct PartSetJob {
    std::string Name;
    uint32_t Total = 1;
    std::string PartsFolder;
    std::string DestFolder;
    std::string DestFile;
    std::string Newsgroup;
    uint32_t Flags = 0;
    bool KeepParts = true;
    bool OfferDelete = false;
    uint32_t DeleteMethod = 1;
};

class CDoctorPartwell {
public:
    CDoctorPartwell() = default;
    virtual ~CDoctorPartwell() {}
    CDoctorPartwell(const CDoctorPartwell&) = delete;
    CDoctorPartwell& operator=(const CDoctorPartwell&) = delete;

    // True when the user pressed Decode; the fields then describe the set.
    bool DoModal(HWND owner, const char* partsFolder, const char* destFolder);
    // Appends one job per set found under the folder (subfolders first) and returns how
    // many; 0 with a message box when a folder is not given.
    static int ProcessPartsFolder(const char* partsFolder, const char* attachmentsFolder, std::vector<PartSetJob>& jobs,
                                  uint32_t deleteMethod);
    // folder\name.part.total.PWT; part and total are stored as soon as they are read.
    static bool ParsePartFileName(const char* path, std::string* folder, std::string* name, uint32_t* part,
                                  uint32_t* total);

    // The part-file picker (default: the open-file dialog) and the help viewer; tests and
    // the program install their own.
    typedef bool (*PartFilePicker)(HWND owner, const char* startFolder, std::string& path);
    static PartFilePicker SetPartFilePicker(PartFilePicker picker);
    typedef void (*HelpViewer)(HWND window, const char* page);
    static HelpViewer SetHelpViewer(HelpViewer viewer);

    HWND Dialog = nullptr;
    uint8_t FillMissing = 1;
    uint8_t OfferDelete = 0;
    uint32_t DeleteMethod = 1;
    std::string DestFolder;
    std::string DestFile;
    std::string SetFolder;
    std::string ChosenPart;
    std::string SetName;
    uint32_t Part = 1;
    uint32_t Total = 1;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void FillControls();
    void ReadControls();
    void OnBrowsePart();
    void OnBrowseFolder();
    void ProposeDestFile();
};

// The MIME test of the probe (MIMEDecoder::IsMIMEEncoded): the name of the attachment of
// the set's part 1 when it is a MIME message with one.
typedef bool (*MimeSetProbe)(std::string& fileName, const char* folder, const char* setName, uint32_t total,
                             const char* outputFolder);
MimeSetProbe SetMimeSetProbe(MimeSetProbe probe);
