#pragma once
// The split-set joiner: finds the pieces of a set cut into name.ext.001, name.ext.002 ...
// (described by a ".000" header, by an SFV list, or by the pieces alone), checks the set,
// concatenates the pieces into name.ext, optionally fills missing pieces with zeros,
// records the description, sends the pieces to the recycle bin and hands the joined file
// to the end-of-decode callback.
#include "decode/DecoderBase.h"
#include "decode/NameChecks.h"
#include "decode/SplitSetFormat.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

// The joiner's own error codes (GetErrorText gives their texts).
enum SplitError : uint32_t {
    kSplitOk = 0,
    kSplitCannotOpenOutput = 1,
    kSplitCannotOpenPiece = 2,
    kSplitIncomplete = 3,
    kSplitCannotLoadHeader = 4,
    kSplitHeaderTruncated = 5,
    kSplitHeaderBadNameLength = 6,
    kSplitHeaderNoCount = 7,
    kSplitHeaderNoCount2 = 8,      // never set
    kSplitNoSfv = 9,
    kSplitNoMemory = 10,
    kSplitWriteFailed = 11,        // writing the joined file failed (a full disk)
    kSplitCrcMismatch = 12,        // a piece differs from its CRC-32 in the set's SFV list
    kSplitCannotReadSfv = 13,      // the set's SFV list is there but cannot be opened or read
};

class MasterSplitter : public DecoderBase {
public:
    MasterSplitter();
    ~MasterSplitter() override;

    std::string GetFilename() override { return m_outputName; }
    std::string GetDestDir() override { return m_outputFolder; }

    // Joins the set that the piece belongs to into the output folder. True when at least
    // one piece was written; on false the error code tells why (0: skipped on purpose -
    // filtered, in the history, declined, or an existing file kept).
    bool Decode(const char* piecePath, const char* outputFolder, const char* description, bool ignoreIncomplete,
                bool requireSet, bool manual, bool force, bool fillMissing);

    const char* GetErrorText() const { return ErrorText(m_error); }
    // The text of a code; "Invalid Error Code" for a code that has none.
    static const char* ErrorText(uint32_t code);
    uint32_t GetErrorCode() const { return m_error; }
    // What set discovery found (after Decode).
    int32_t GetPieceCount() const { return m_pieceCount; }
    int32_t GetHighestPiece() const { return m_highestPiece; }
    bool StartsAtZero() const { return m_startsAtZero; }

    // The Join command: asks for a piece, joins its set into the piece's folder and
    // reports a failure. outFolder receives the folder of the chosen file.
    static bool UserJoin(HWND owner, const char* startFolder, std::string& outFolder);

    // The file chooser of UserJoin (an open-file dialog by default); tests install their
    // own. Returns the previous one; null restores the dialog.
    using FileChooser = bool (*)(HWND owner, const char* startFolder, std::string& chosen);
    static FileChooser SetFileChooser(FileChooser chooser);

private:
    bool LoadSet();
    bool DetectFromPieces();
    int32_t HighestPieceOnDisk() const;
    bool IsComplete() const;
    bool Join(bool fillMissing);
    bool ProcessFilename(HANDLE& handle);
    // Appends one piece to the output; 0 on success, else the error code.
    uint32_t AppendPiece(HANDLE output, int32_t piece, uint64_t& added, uint32_t& crc);
    // The CRC-32 of each piece named in the set's SFV list (base + ".SFV"), by lower-case
    // file name; empty when there is no list.
    // False when the set's SFV list is there but cannot be opened or read whole.
    bool LoadSfvCrcs();
    bool SfvCrcOf(int32_t piece, uint32_t& crc) const;
    void DeletePieces();
    int32_t FirstPiece() const { return m_startsAtZero ? 0 : 1; }

    CFilenameChecker m_filter;
    std::string m_headerPath;
    std::string m_base;
    std::string m_setName;
    std::string m_outputName;
    std::string m_outputFolder;
    std::string m_outputPath;
    std::string m_description;
    int32_t m_pieceCount = 0;
    int32_t m_highestPiece = 0;
    // The highest piece that exists: loops over pieces stop there, whatever a header or
    // an SFV list claims (a count above it only means the set misses pieces).
    int32_t m_diskHighest = 0;
    bool m_countBeyondDisk = false;
    bool m_keepPieces = false;
    bool m_force = false;
    bool m_manual = false;
    uint32_t m_headerLength = 0;
    char* m_header = nullptr;
    bool m_startsAtZero = false;
    uint32_t m_error = kSplitOk;
    std::map<std::string, uint32_t> m_sfvCrcs;
};

// Creates folder\name for writing (no sharing). Option 0: an existing name gives the
// first free name(n).ext; 1: overwrite; 2: an existing file is kept (true, no handle).
// outName receives the name used; handle is INVALID_HANDLE_VALUE when no file was made.
bool WinCreateNumberedFile(const char* folder, const char* name, std::string& outName, HANDLE& handle,
                           int overwriteOption);
