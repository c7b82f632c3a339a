#pragma once
// The decoder of UU, yEnc and Bomma part sets: format tests, line readers, begin-line
// searches, the output-file and after-file steps, and the yEnc set decoder.
#include "decode/DecoderBase.h"
#include "decode/NameChecks.h"
#include "decode/OutputFileBuf.h"

class OverlappedWriter;

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class UUDecoder : public DecoderBase {
public:
    UUDecoder();
    ~UUDecoder() override;

    std::string GetFilename() override { return m_outputName; }
    std::string GetDestDir() override { return m_destFolder; }
    std::string GetOutputPath() const;

    static bool YEncDecodeLine(const char* text, uint8_t* out, size_t capacity, size_t& count);

    // Line readers on a text-mode stream (lines of at most 1023 characters).
    bool ReadLineTimed(FILE* stream);
    bool SkipToBlankLine(FILE* stream);
    bool SkipHeaderLines(FILE* stream);
    bool NextUULine(FILE* stream);
    bool NextPrintableLine(FILE* stream);

    // Begin searches: on success the sanitised name is in the name buffer. A false
    // result with WasBeginFound() means a begin line was there but named nothing usable.
    bool FindUUBegin(FILE* stream);
    bool FindYBegin(FILE* stream, uint32_t& part, uint32_t& lineLength, uint64_t& size, std::string& name);

    // Format tests of a stored set.
    bool IsUUEncoded(std::string& name, const char* partsFolder, const char* setName, int total);
    bool IsYEncEncoded(std::string& name, const char* partsFolder, const char* setName, int part, int total);

    // Output naming rules (filter, history, overwrite option, descript.ion) for the name
    // in the name buffer; true when the output is open.
    bool ProcessFilename(OutputFileBuf& output, const char* outputFolder);
    // After a file has been closed: a split piece goes to the joiner, any other file to
    // the end-of-decode callback.
    void PostProcessFile();
    // Closes an output opened by ProcessFilename. A failed write or close (a full disk)
    // deletes the partial file and leaves the write error; a good close adds the name to
    // the download history (unless forced or a repair-tool job) and runs PostProcessFile.
    bool FinishOutputFile(OutputFileBuf& output);

    // Decodes a yEnc part set into one file. True when at least one part was decoded and
    // the file was written and closed; the error code tells whether it is whole.
    bool yEncDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder, bool force,
                    bool storedSet, const char* preferredName);
    // One part file into the output, placed at its "=ypart begin" offset.
    bool yEncDecodePart(OutputFileBuf& output, const char* partPath);

    // Multi-file UU and Bomma sets (UUMultiPart.cpp): the parts are read as one stream of
    // lines; each begin line opens a file, its end line (UU) or its announced size (Bomma)
    // completes it. True when at least one file was completed.
    bool UUDMultiPart(const char* setName, int total, const char* partsFolder, const char* outputFolder, bool force);
    bool BommaDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder, bool force);
    bool FindBommaBegin(FILE* stream, uint32_t& size, std::string& name, uint32_t& crc);
    bool IsBommaEncoded(std::string& name, const char* partsFolder, const char* setName, int part, int total);

    // Forced UU decoding of a set picked by hand (UUForceDecode.cpp): 0 when it ran to the
    // end, -1 when no part could be opened or the output file not created.
    int32_t ForceDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                        const char* preferredName, bool fillMissing);
    // The highest part number of the set present in the parts folder; 0 when none.
    static uint32_t FindHighestPart(const char* partsFolder, const char* setName, int total);

    uint32_t GetErrorCode() const { return m_error; }
    bool WasBeginFound() const { return m_beginFound; }
    const std::string& GetResultText() const { return m_resultText; }
    const char* GetNameBuffer() const { return m_nameBuffer; }
    const char* GetSubject() const { return m_subject; }
    const char* GetLine() const { return m_line; }

    // Timers in 100-ns units.
    uint64_t m_writeStart = 0, m_writeTotal = 0;
    uint64_t m_readStart = 0, m_readTotal = 0;
    uint64_t m_totalStart = 0, m_totalTotal = 0;

private:
    struct PartResult;
    struct MultiFile;
    bool MultiFileDecode(bool bomma, const char* setName, int total, const char* partsFolder,
                         const char* outputFolder, bool force);
    void RunUUPart(FILE* stream, MultiFile& mf);
    // Decodes the data lines of a UU file from the stream's position on; says what ended them.
    enum class UULinesEnd { EndLine, OtherLine, EndOfFile, WriteFailed, ReadFailed };
    UULinesEnd DecodeUULines(FILE* stream, MultiFile& mf);
    void RunBommaPart(FILE* stream, MultiFile& mf);
    bool WriteDecoded(MultiFile& mf, const uint8_t* bytes, size_t count);
    void CompleteFile(MultiFile& mf);
    void KeepPartial(MultiFile& mf);
    // Moves the closed output file to the first free name of "name.partial",
    // "name(1).partial" ... (never over an existing file); the output name follows.
    // False when it could not be moved.
    bool MoveToPartialName();
    void StartCall(const char* setName, const char* partsFolder, const char* outputFolder, bool force);
    bool BeginLineCommon(FILE* stream, int kind, uint32_t* part, uint32_t* lineLength, uint32_t* bommaSize,
                         uint64_t* ySize = nullptr);
    bool ReadPart(OverlappedWriter& output, const char* partPath, PartResult& result);
    bool OpenNamedOutput(OutputFileBuf& output, const char* outputFolder, int option, const char* logPrefix);
    bool HistoryAllowed() const { return !m_force && !(flags & 4); }

    std::string m_resultText;
    uint32_t m_state = 1;
    uint32_t m_error = 0;
    bool m_force = false;
    bool m_beginFound = false;   // the last begin search met a begin line
    uint32_t m_bommaCrc = 0;     // the CRC32 of the last Bomma header, when it had one
    bool m_bommaHasCrc = false;
    char m_line[1024];
    uint8_t m_decodeBuffer[1024];
    uint8_t m_blockBuffer[1024];
    std::string m_outputName;
    std::string m_setName;
    std::string m_destFolder;
    std::string m_partsFolder;
    char m_nameBuffer[257];
    char m_subject[2048];
    CFilenameChecker m_filenameChecker;

    // What the yEnc set decoder learns across parts.
    uint64_t m_fileSize = 0;      // "size" of =ybegin
    uint32_t m_fileCrc = 0;       // "crc32" of the =yend lines
    bool m_haveFileCrc = false;
    uint64_t m_runningPos = 0;    // where the next part continues the running CRC
    uint32_t m_runningCrc = 0xFFFFFFFFu;
    bool m_runningInOrder = true;
    uint64_t m_highestEnd = 0;
    uint64_t m_bytesPlaced = 0;   // bytes the parts gave, wherever they were placed
    uint64_t m_partBytes = 0;     // the part files' sizes: more than their data can decode to
    bool m_tooSparse = false;     // a part was refused: it would leave more zeros than data
    // Buffers reused from part to part.
    std::vector<uint8_t> m_readBuffer;
    std::vector<uint8_t> m_writeBlock;  // decoded UU data on its way to the file
};

// 7 yEnc, 6 UU, 8 Bomma, -1 none: the first begin line of the file decides.
int32_t SniffEncoding(const char* path);

// A name from an article made safe to join to the output folder: path, stream and
// wildcard characters, "." / ".." and device names cannot leave it or address a device.
std::string MakeContainedName(const char* name);

// Every missing folder of the path is created; true when the folder exists afterwards.
bool MakeSureFolderExists(const std::string& folder);
