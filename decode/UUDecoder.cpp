#include "decode/UUDecoder.h"

#include "decode/BeginName.h"
#include "decode/BommaHeader.h"
#include "decode/CyEnc.h"
#include "decode/DecodeBlockPool.h"
#include "decode/DecodeLog.h"
#include "decode/DecodeServices.h"
#include "decode/PWTFile.h"
#include "decode/OverlappedWriter.h"
#include "decode/SplitSetFormat.h"
#include "decode/UULine.h"
#include "decode/YEncDecoder.h"
#include "foundation/CRC.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StreamSeek.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

uint64_t Now100ns()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool ContainsNoCase(const char* text, const char* word)
{
    const size_t n = strlen(word);
    for (; *text; ++text)
        if (strncasecmp(text, word, n) == 0)
            return true;
    return false;
}

bool FolderExists(const std::string& folder)
{
    const DWORD a = GetFileAttributesA(folder.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads a part file in large blocks and hands out whole lines of any length.
class PartReader {
public:
    static const size_t kMaxLine = size_t(64) << 20;

    // The buffer is the caller's, kept from part to part: fresh megabytes for every part
    // would cost their page faults each time.
    PartReader(HANDLE h, std::vector<uint8_t>& buf) : m_h(h), m_buf(buf)
    {
        if (m_buf.size() < (1u << 20))
            m_buf.resize(1u << 20);
    }

    // The next line with its line end (the last may lack one); false at the end.
    bool NextLine(const uint8_t*& line, size_t& len)
    {
        for (;;) {
            const uint8_t* start = m_buf.data() + m_pos;
            const void* lf = m_pos < m_end ? memchr(start, '\n', m_end - m_pos) : nullptr;
            if (lf) {
                len = size_t(static_cast<const uint8_t*>(lf) - start) + 1;
                line = start;
                m_pos += len;
                return true;
            }
            if (m_eof) {
                if (m_pos >= m_end)
                    return false;
                line = start;
                len = m_end - m_pos;
                m_pos = m_end;
                return true;
            }
            Fill();
        }
    }
    // Every complete line buffered (at the end of the file, what is left); false at the end.
    bool NextLines(const uint8_t*& lines, size_t& len)
    {
        for (;;) {
            if (m_pos < m_end) {
                const uint8_t* start = m_buf.data() + m_pos;
                const uint8_t* p = m_buf.data() + m_end;
                while (p > start && p[-1] != '\n')
                    --p;
                if (p > start) {
                    lines = start;
                    len = size_t(p - start);
                    return true;
                }
                if (m_eof) {
                    lines = start;
                    len = m_end - m_pos;
                    return true;
                }
            } else if (m_eof) {
                return false;
            }
            Fill();
        }
    }
    // Marks bytes handed out by NextLines as read.
    void Consume(size_t n) { m_pos += n; }
    bool Failed() const { return m_failed; }

private:
    void Fill()
    {
        if (m_pos > 0) {
            memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        // A line longer than the buffer: grow it, so that any line length is read whole,
        // up to a bound no real article comes near (a line without end would take all
        // memory); past it the part counts as unreadable.
        if (m_end == m_buf.size()) {
            if (m_buf.size() >= kMaxLine) {
                m_failed = true;
                m_eof = true;
                return;
            }
            m_buf.resize(m_buf.size() * 2);
        }
        DWORD got = 0;
        if (!ReadFile(m_h, m_buf.data() + m_end, DWORD(m_buf.size() - m_end), &got, nullptr)) {
            m_failed = true;
            got = 0;
        }
        if (got == 0)
            m_eof = true;
        m_end += got;
    }

    HANDLE m_h;
    std::vector<uint8_t>& m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
};

// Text of a line (up to its line end) as a C string, for the control-line parsers.
std::string LineText(const uint8_t* line, size_t len)
{
    size_t n = 0;
    while (n < len && line[n] != '\r' && line[n] != '\n' && line[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(line), n);
}

bool HasKey(const std::string& line, const char* key)
{
    const char* p = line.c_str();
    while (*p && *p != ' ')
        ++p;
    std::string k, v;
    while (CyEnc::ParseKeyValue(p, k, v))
        if (strcasecmp(k.c_str(), key) == 0)
            return true;
    return false;
}

} // namespace

bool MakeSureFolderExists(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string withSep = folder;
    if (withSep.back() != '\\' && withSep.back() != '/')
        withSep += '\\';
    PWMakeSureDirectoryPathExists2(withSep.c_str());
    return FolderExists(folder);
}

std::string MakeContainedName(const char* name)
{
    char safe[257];
    if (!SanitizeBeginName(name, safe))
        return std::string();
    // Trailing blanks and dots go, as Windows drops them itself ("name=file.txt " is
    // file.txt); only a name with nothing else left keeps the replacement characters.
    std::string trimmed = safe;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '.'))
        trimmed.pop_back();
    // The base library's rules on top: every device name, trailing dots and blanks.
    std::string out = Paths::SanitizeFileName(trimmed.empty() ? safe : trimmed.c_str());
    if (out.empty() || !IsContainedFileName(out.c_str()))
        out = "_" + out;
    return out;
}

struct UUDecoder::PartResult {
    bool decoded = false;     // data of the part reached the output
    bool damaged = false;     // size or CRC differ, or the part is cut
    bool writeFailed = false;
};

UUDecoder::UUDecoder()
{
    m_line[0] = 0;
    m_nameBuffer[0] = 0;
    m_subject[0] = 0;
}

UUDecoder::~UUDecoder() {}

std::string UUDecoder::GetOutputPath() const
{
    return PWTFile::JoinPath(m_destFolder.c_str(), m_outputName.c_str());
}

bool UUDecoder::YEncDecodeLine(const char* text, uint8_t* out, size_t capacity, size_t& count)
{
    return ::YEncDecodeLine(text, out, capacity, count);
}

bool UUDecoder::ReadLineTimed(FILE* stream)
{
    m_readStart = Now100ns();
    const bool ok = fgets(m_line, sizeof m_line, stream) != nullptr;
    m_readTotal += Now100ns() - m_readStart;
    if (!ok)
        m_line[0] = 0;
    return ok;
}

bool UUDecoder::SkipToBlankLine(FILE* stream)
{
    while (fgets(m_line, sizeof m_line, stream))
        if (m_line[0] == '\n' || m_line[0] == '\r' || m_line[0] == 0)
            break;
    return true;
}

bool UUDecoder::SkipHeaderLines(FILE* stream)
{
    while (ReadLineTimed(stream))
        if (m_line[0] == '\n')
            return true;
    return false;
}

bool UUDecoder::NextUULine(FILE* stream)
{
    for (;;) {
        const int64_t pos = StreamTell64(stream);
        if (!ReadLineTimed(stream)) {
            StreamSeek64(stream, pos, SEEK_SET);
            return false;
        }
        if (IsUULine(m_line) && m_line[0] != ' ') {
            StreamSeek64(stream, pos, SEEK_SET);
            return true;
        }
    }
}

bool UUDecoder::NextPrintableLine(FILE* stream)
{
    for (;;) {
        const int64_t pos = StreamTell64(stream);
        if (!ReadLineTimed(stream)) {
            StreamSeek64(stream, pos, SEEK_SET);
            return false;
        }
        if (IsPrintableLine(m_line)) {
            StreamSeek64(stream, pos, SEEK_SET);
            return true;
        }
    }
}

// kind 0: UU "begin", 1: yEnc "=ybegin ", 2: Bomma "<<BPST ".
bool UUDecoder::BeginLineCommon(FILE* stream, int kind, uint32_t* part, uint32_t* lineLength, uint32_t* bommaSize,
                                uint64_t* ySize)
{
    m_subject[0] = 0;
    m_nameBuffer[0] = 0;
    m_beginFound = false;
    m_bommaCrc = 0;
    m_bommaHasCrc = false;
    while (fgets(m_line, sizeof m_line, stream)) {
        if (strncasecmp(m_line, "subject: ", 9) == 0) {
            size_t n = 0;
            const char* s = m_line + 9;
            while (n < sizeof m_subject - 1 && s[n] && s[n] != '\r' && s[n] != '\n') {
                m_subject[n] = s[n];
                ++n;
            }
            m_subject[n] = 0;
            continue;
        }
        if (kind == 0) {
            if (strncmp(m_line, "begin", 5) != 0)
                continue;
            if (ContainsNoCase(m_line, "cut here") || strstr(m_line, "======") || strstr(m_line, "-----"))
                continue;
            const char* p = m_line + 5;
            while (*p == ' ' || *p == '\t')
                ++p;
            const char* mode = p;
            while (*p >= '0' && *p <= '9')
                ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == '"')
                ++p;
            const bool named = SanitizeBeginName(p, m_nameBuffer);
            // "begin", blanks and a mode is a begin line even when no name follows; a line
            // of text that merely starts with the word is not.
            if (named || (mode > m_line + 5 && p > mode))
                m_beginFound = true;
            return named;
        }
        if (kind == 2) {
            if (strncmp(m_line, "<<BPST ", 7) != 0)
                continue;
            std::string name;
            BommaParseHeader(m_line, *bommaSize, name, m_bommaCrc, &m_bommaHasCrc);
            m_beginFound = true;
            return SanitizeBeginName(name.c_str(), m_nameBuffer);
        }
        if (!StartsWithNoCase(m_line, "=ybegin "))
            continue;
        const char* p = m_line;
        std::string name;
        CyEnc::ParseYBegin(p, *part, *lineLength, *ySize, name);
        m_beginFound = true;
        return SanitizeBeginName(name.c_str(), m_nameBuffer);
    }
    return false;
}

bool UUDecoder::FindUUBegin(FILE* stream)
{
    return BeginLineCommon(stream, 0, nullptr, nullptr, nullptr);
}

bool UUDecoder::FindYBegin(FILE* stream, uint32_t& part, uint32_t& lineLength, uint64_t& size, std::string& name)
{
    part = 0;
    lineLength = 128;
    size = 0;
    name.clear();
    const bool ok = BeginLineCommon(stream, 1, &part, &lineLength, nullptr, &size);
    if (ok)
        name = m_nameBuffer;
    return ok;
}

bool UUDecoder::IsUUEncoded(std::string& name, const char* partsFolder, const char* setName, int total)
{
    // Binary mode, as in every read of a part: in text mode a stray Ctrl-Z would end the
    // file early.
    FILE* f = fopen(PWTFile::BuildPartFilePath(partsFolder, setName, 1, total).c_str(), "rb");
    if (!f)
        return false;
    const bool ok = FindUUBegin(f);
    fclose(f);
    if (ok)
        name = m_nameBuffer;
    return ok;
}

bool UUDecoder::IsYEncEncoded(std::string& name, const char* partsFolder, const char* setName, int part, int total)
{
    FILE* f = fopen(PWTFile::BuildPartFilePath(partsFolder, setName, part, total).c_str(), "rb");
    if (!f)
        return false;
    uint32_t p, l;
    uint64_t s;
    const bool ok = FindYBegin(f, p, l, s, name);
    fclose(f);
    return ok;
}

int32_t SniffEncoding(const char* path)
{
    // Shared for reading: the MIME decoder looks at a part it holds open itself.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    std::vector<uint8_t> buffer;
    PartReader reader(h, buffer);
    const uint8_t* line;
    size_t len;
    int32_t result = -1;
    while (result < 0 && reader.NextLine(line, len)) {
        const std::string text(reinterpret_cast<const char*>(line), len < 8 ? len : 8);
        if (StartsWithNoCase(text.c_str(), "=ybegin "))
            result = 7;
        else if (strncmp(text.c_str(), "begin ", 6) == 0)
            result = 6;
        else if (StartsWithNoCase(text.c_str(), "<<BPST "))
            result = 8;
    }
    CloseHandle(h);
    return result;
}

void UUDecoder::StartCall(const char* setName, const char* partsFolder, const char* outputFolder, bool force)
{
    m_setName = setName ? setName : "";
    m_partsFolder = partsFolder ? partsFolder : "";
    m_destFolder = outputFolder ? outputFolder : "";
    m_error = 0;
    m_resultText.clear();
    m_force = force;
}

bool UUDecoder::OpenNamedOutput(OutputFileBuf& output, const char* outputFolder, int option, const char* logPrefix)
{
    m_outputName = m_nameBuffer;
    bool plainOpen = true;
    if (option == 0 && g_DirChecker.FileExists(m_nameBuffer, outputFolder)) {
        DECLOG("%sCreating numbered file()\n", logPrefix);
        std::string used;
        FILE* f = PWTFile::OpenOutputFile(outputFolder, m_nameBuffer, used, false);
        m_outputName = used;
        output.Attach(f);
        plainOpen = false;
    } else {
        const std::string path = PWTFile::JoinPath(outputFolder, m_nameBuffer);
        DECLOG("%sOpening output file \"%s\"\n", logPrefix, path.c_str());
        output.Open(path.c_str());
    }
    if (output.IsOpen() && DecodeSettingInt("SaveDescOption", 0) != 0 && m_subject[0]) {
        if (plainOpen)
            DECLOG("%T: Saving description of %s: %s\n", m_outputName.c_str(), m_subject);
        DecodeDescriptionLine(m_outputName.c_str(), m_subject, outputFolder);
    }
    return output.IsOpen();
}

bool UUDecoder::ProcessFilename(OutputFileBuf& output, const char* outputFolder)
{
    m_destFolder = outputFolder ? outputFolder : "";
    const std::string safe = MakeContainedName(m_nameBuffer);
    snprintf(m_nameBuffer, sizeof m_nameBuffer, "%s", safe.c_str());
    if (!m_force && m_filenameChecker.IsFiltered(m_nameBuffer)) {
        ErrorLogPrintf("%T ProcessFilename: Filename '%s' filtered by filename filter.\n", m_nameBuffer);
        DECLOG("%T ProcessFilename(): Filename '%s' filtered by filename filter.\n", m_nameBuffer);
        return false;
    }
    DECLOG("ProcessFilename: Searching history for %s\n", m_nameBuffer);
    if (!m_force && DecodeHistoryFind(m_nameBuffer)) {
        DECLOG("%T ProcessFilename(): File %s found in history. Discarding.\n", m_nameBuffer);
        ErrorLogPrintf("%T ProcessFilename(): File %s found in history. Discarding.\n", m_nameBuffer);
        m_resultText = std::string("File \"") + m_nameBuffer + "\" found in history by decoder.  Discarding.";
        return false;
    }
    DECLOG("Applying overwrite options.\n");
    m_outputName = m_nameBuffer;
    const int option = m_force ? 1 : DecodeSettingInt("OverwriteOption", 0);
    if (option == 2 && g_DirChecker.FileExists(m_nameBuffer, outputFolder)) {
        ErrorLogPrintf("%T: ProcessFilename(): File %s already exists\n", m_nameBuffer);
        return false;
    }
    DECLOG("%T: ProcessFilename(): Making sure \"%s\" exists.\n", outputFolder);
    if (!MakeSureFolderExists(outputFolder ? outputFolder : "")) {
        DECLOG("%T: ProcessFilename(): Failed to create \"%s\".\n", outputFolder);
        ErrorLogPrintf("%T: ProcessFilename(): Failed to create \"%s\".\n", outputFolder);
    }
    if (!OpenNamedOutput(output, outputFolder, option, "UUD::ProcessFilename(): ")) {
        ErrorLogPrintf("ProcessFilename(): Could not create output file \"%s\"\n",
                       PWTFile::JoinPath(outputFolder, m_nameBuffer).c_str());
        m_error = kDecodeCannotCreateOutput;
        return false;
    }
    return true;
}

bool UUDecoder::FinishOutputFile(OutputFileBuf& output)
{
    const std::string path = GetOutputPath();
    if (!output.Close()) {
        ErrorLogPrintf("%T: ProcessFilename(): Writing \"%s\" failed; the parts are kept.\n", path.c_str());
        DeleteFileA(path.c_str());
        m_error = kDecodeWriteFailed;
        return false;
    }
    // The name enters the history only now that its file is complete on disk.
    if (HistoryAllowed()) {
        DECLOG("ProcessFilename: Adding to history.\n");
        DecodeHistoryAdd(m_nameBuffer, false);
    }
    PostProcessFile();
    return true;
}

void UUDecoder::PostProcessFile()
{
    if (IsThreeDigitExtension(m_outputName.c_str())) {
        const std::string piece = GetOutputPath();
        int error = 0;
        std::string text;
        const bool joined = DecodeJoinSplitPiece(piece.c_str(), m_destFolder.c_str(), m_subject, m_force, error, text);
        if (!joined && error)
            ErrorLogPrintf("%T: PostProcessFile(): Error number %d: \"%s\" when joining split set: %s.\n", error,
                           text.c_str(), piece.c_str());
        return;
    }
    if (gDecodeDoneCallback)
        gDecodeDoneCallback(this, 0);
}

bool UUDecoder::ReadPart(OverlappedWriter& output, const char* partPath, PartResult& result)
{
    HANDLE h = CreateFileA(partPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DECLOG("yEncDecodePart: Failed to open part \"%s\"\n", partPath);
        ErrorLogPrintf("%T: yEncDecodePart: Failed to open part \"%s\"\n", partPath);
        result.damaged = true;
        return false;
    }
    PartReader reader(h, m_readBuffer);
    const uint8_t* line = nullptr;
    size_t len = 0;
    DECLOG("%T yEncDecodeFile: yEncDecodeFile finding =ybegin.\n");
    // Upper-case keywords are found here as in the format test.
    bool found = false;
    std::string begin;
    while (reader.NextLine(line, len)) {
        if (len >= 8 && strncasecmp(reinterpret_cast<const char*>(line), "=ybegin ", 8) == 0) {
            begin = LineText(line, len);
            found = true;
            break;
        }
    }
    if (!found) {
        CloseHandle(h);
        result.damaged = true;
        return false;
    }
    const char* p = begin.c_str();
    uint32_t part = 0, lineLength = 0;
    uint64_t size = 0;
    std::string name;
    bool malformed = false;
    CyEnc::ParseYBegin(p, part, lineLength, size, name, &malformed);
    // A number that is no number: the data is still decoded, the file reported damaged.
    if (malformed)
        result.damaged = true;
    if (m_fileSize == 0)
        m_fileSize = size;
    uint64_t offset = 0;
    uint64_t expected = size;
    bool haveRange = false;
    if (part != 0) {
        DECLOG("%T yEncDecodeFile: parsing =ypart.\n");
        std::string partLine;
        if (reader.NextLine(line, len))
            partLine = LineText(line, len);
        const char* q = partLine.c_str();
        uint64_t b = 0, e = 0;
        bool badRange = false;
        if (!CyEnc::ParseYPart(q, b, e, &badRange)) {
            CloseHandle(h);
            result.damaged = true;
            return false;
        }
        // A range outside the announced file would have us write (or zero-fill) far
        // beyond it: such a part is not placed at all, and without an announced size
        // there is nothing to hold a range against.
        const uint64_t limit = m_fileSize ? m_fileSize : size;
        // A file that fills its parts exactly may get a last part with no data, its range
        // just past the end ("begin=size+1 end=size"): it claims no byte and carries only
        // the =yend line with the file's CRC.
        const bool emptyTail = limit != 0 && limit < UINT64_MAX && b == limit + 1 && e == limit;
        if (!emptyTail && (badRange || limit == 0 || b < 1 || e < b || e > limit)) {
            CloseHandle(h);
            result.damaged = true;
            return false;
        }
        offset = b - 1;
        expected = e - b + 1;
        haveRange = true;
        // Bytes skipped before a part become zeros in the file (on NTFS, written out in
        // full). Parts may come in any order, but all of them together decode to less than
        // their files hold: a place that would leave more zeros than that is a claim no
        // data received can fill, and would fill the disk. Such a part is not placed, and
        // the set keeps no output at all.
        const uint64_t end = offset + expected;
        const uint64_t highest = end > m_highestEnd ? end : m_highestEnd;
        const uint64_t data = m_bytesPlaced + expected;
        if (highest > data && highest - data > m_partBytes) {
            ErrorLogPrintf("%T: yEncDecode(): \"%s\" claims bytes %s to %s of a file of %s bytes; with %s bytes "
                           "received the rest would be zeros: it is not placed.\n",
                           partPath, std::to_string(b).c_str(), std::to_string(e).c_str(),
                           std::to_string(limit).c_str(), std::to_string(data).c_str());
            m_tooSparse = true;
            CloseHandle(h);
            result.damaged = true;
            return false;
        }
    }
    DECLOG("%T yEncDecodeFile: inner loop.\n");
    // The part goes to its own place in the file: a missing part before it leaves a hole.
    if (!output.Seek(offset)) {
        CloseHandle(h);
        result.writeFailed = true;
        return false;
    }
    CRC crc;
    uint64_t written = 0;
    const bool inOrder = m_runningInOrder && offset == m_runningPos;
    if (!inOrder)
        m_runningInOrder = false;
    // Decoded straight into the writer's block; the part's CRC runs over the bytes while they
    // are still in the cache.
    auto decoded = [&](const uint8_t* bytes, size_t n) {
        crc.Update(bytes, n);
        written += n;
        m_writeStart = Now100ns();
        if (!output.Commit(n))
            result.writeFailed = true;
        m_writeTotal += Now100ns() - m_writeStart;
    };
    bool sawEnd = false;
    std::string endLine;
    for (;;) {
        // Whole buffered lines at once through the block decoder; control lines one by one.
        const uint8_t* run = nullptr;
        size_t runLen = 0;
        if (!reader.NextLines(run, runLen))
            break;
        while (runLen > 0) {
            m_writeStart = Now100ns();
            uint8_t* dst = output.Space(runLen);
            m_writeTotal += Now100ns() - m_writeStart;
            size_t used = 0;
            bool control = false;
            decoded(dst, YEncDecodeLines(run, runLen, dst, &used, &control));
            reader.Consume(used);
            run += used;
            runLen -= used;
            if (!control) {
                // Only a '=' with nothing after it at the very end of the part stops short.
                if (runLen > 0) {
                    result.damaged = true;
                    reader.Consume(runLen);
                    runLen = 0;
                }
                break;
            }
            reader.NextLine(line, len);
            run += len;
            runLen -= len;
            if (len >= 6 && strncasecmp(reinterpret_cast<const char*>(line), "=yend ", 6) == 0) {
                sawEnd = true;
                endLine = LineText(line, len);
                break;
            }
            // Any other "=y" line is data, read as one line.
            dst = output.Space(len);
            size_t produced = 0;
            YEncDecodeRun(line, len, dst, len, &produced);
            decoded(dst, produced);
        }
        if (sawEnd)
            break;
    }
    CloseHandle(h);
    if (reader.Failed())
        result.damaged = true;
    result.decoded = written > 0 || sawEnd;
    const uint32_t partCrc = crc.GetValue();
    if (sawEnd) {
        DECLOG("%T yEncDecodeFile: =yEnd found\n");
        const char* q = endLine.c_str();
        uint64_t endSize = 0;
        uint32_t endPart = 0, pcrc = 0, fcrc = 0;
        CyEnc::ParseYEnd(q, endSize, endPart, pcrc, fcrc);
        if (g_DecLogOn) {
            char text[160];
            snprintf(text, sizeof text, "Calculated part CRC: %08lx, yEnd Part CRC: %08lx, yEnd Total CRC: %08lx",
                     (unsigned long)partCrc, (unsigned long)pcrc, (unsigned long)fcrc);
            DebugLog("%T yEncDecodeFile: %s\n", text);
        }
        if (HasKey(endLine, "size") && endSize != written)
            result.damaged = true;
        if (HasKey(endLine, "pcrc32") && pcrc != partCrc)
            result.damaged = true;
        if (HasKey(endLine, "crc32")) {
            // A single-part file carries its whole CRC here; a multi-part one the file's.
            if (part == 0 && fcrc != partCrc)
                result.damaged = true;
            m_fileCrc = fcrc;
            m_haveFileCrc = true;
        }
    } else {
        // Without "=yend" nothing confirms the part is whole.
        result.damaged = true;
    }
    if ((haveRange || part == 0) && expected != written && !(part == 0 && size == 0))
        result.damaged = true;
    // The file's CRC runs along while the parts come in file order.
    if (inOrder) {
        m_runningCrc = ~Crc32Combine(~m_runningCrc, partCrc, written);
        m_runningPos += written;
    }
    // Only bytes that arrived move the end: an empty part placed past the end must not
    // make a short file look long enough.
    if (written > 0 && offset + written > m_highestEnd)
        m_highestEnd = offset + written;
    m_bytesPlaced += written;
    return result.decoded;
}

bool UUDecoder::yEncDecodePart(OutputFileBuf& output, const char* partPath)
{
    PartResult r;
    // The writer writes to the stream itself: what the caller buffered goes first.
    output.Flush();
    OverlappedWriter writer(output, false);
    ReadPart(writer, partPath, r);
    writer.Finish();
    return r.decoded;
}

bool UUDecoder::yEncDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                           bool force, bool storedSet, const char* preferredName)
{
    StartCall(setName, partsFolder, outputFolder, force);
    DECLOG("%T: yEncDecode()\n");
    DECLOG("%T: Folder\n");
    DECLOG("%T: yEncDecode(): Making sure \"%s\" exists.\n", m_destFolder.c_str());
    if (!MakeSureFolderExists(m_destFolder)) {
        ErrorLogLastError("Creating output folder", "yEncDecode()");
        DECLOG("%T: ProcessFilename(): Failed to create \"%s\".\n", m_destFolder.c_str());
        ErrorLogPrintf("yEncDecode: Could not create \"%s\"\n", m_destFolder.c_str());
        m_error = kDecodeNoOutputFolder;
        return false;
    }
    DECLOG("Calling CreatePartName\n");
    int first = 1;
    // The parts present, not every number up to the total an article claims (which may be
    // two billion); one that is missing makes the file incomplete. A stored set lists them
    // here once, for its lowest part as well.
    std::vector<int> present;
    bool listed = false;
    if (storedSet) {
        present = PWTFile::ListParts(m_partsFolder.c_str(), m_setName.c_str(), total, &m_partBytes);
        listed = true;
        first = present.empty() ? -1 : present.front();
        if (first < 1) {
            DECLOG("%T: yEncDecode(): Could not find any parts at all from \"%s\"\n", m_setName.c_str());
            ErrorLogPrintf("%T: yEncDecode(): Could not find any parts at all from \"%s\"\n", m_setName.c_str());
            m_error = kDecodeCannotOpenPart;
            return false;
        }
    }
    std::string partName;
    if (!PWTFile::GetPartFileNameStr(partName, m_setName.c_str(), first, total)) {
        ErrorLogPrintf("%T: yEncDecode(): Failed to create part name.\n");
        m_error = kDecodeNoPartName;
        return false;
    }
    const std::string firstPath = PWTFile::JoinPath(m_partsFolder.c_str(), partName.c_str());
    // Binary mode: the sniffer reads the part so, and a Ctrl-Z before the begin line
    // must not end the file here.
    FILE* f = fopen(firstPath.c_str(), "rb");
    if (!f) {
        ErrorLogPrintf("%T: Failed to open first part \"%s\"\n", firstPath.c_str());
        m_error = kDecodeCannotOpenPart;
        return false;
    }
    DECLOG("Finding =ybegin\n");
    uint32_t part, lineLength;
    uint64_t size;
    std::string name;
    const bool haveBegin = FindYBegin(f, part, lineLength, size, name);
    fclose(f);
    if (!haveBegin) {
        ErrorLogPrintf("%T: yEncDecode failed to find attachment in %s.\n", firstPath.c_str());
        // A begin line without a usable name is damage, not a set with nothing in it:
        // its parts must stay.
        if (m_beginFound)
            m_error = kDecodeBadBeginLine;
        return false;
    }
    if (preferredName && *preferredName && strlen(preferredName) < 260)
        snprintf(m_nameBuffer, sizeof m_nameBuffer, "%s", preferredName);
    // Whatever named it, the name must stay inside the output folder.
    snprintf(m_nameBuffer, sizeof m_nameBuffer, "%s", MakeContainedName(m_nameBuffer).c_str());
    if (!m_force && m_filenameChecker.IsFiltered(m_nameBuffer)) {
        ErrorLogPrintf("%T yEncDecode: Filename '%s' filtered by filename filter.\n", m_nameBuffer);
        DECLOG("%T yEncDecode(): Filename '%s' filtered by filename filter.\n", m_nameBuffer);
        return false;
    }
    DECLOG("Searching history for %s\n", m_nameBuffer);
    if (!m_force && DecodeHistoryFind(m_nameBuffer)) {
        ErrorLogPrintf("%T yEncDecode(): File %s found in history. Discarding.\n", m_nameBuffer);
        m_resultText = std::string("File \"") + m_nameBuffer + "\" found in history after decode.  Discarding.";
        return false;
    }
    DECLOG("Applying overwrite options.\n");
    m_outputName = m_nameBuffer;
    const int option = m_force ? 1 : DecodeSettingInt("OverwriteOption", 0);
    if (option == 2 && g_DirChecker.FileExists(m_nameBuffer, m_destFolder.c_str())) {
        ErrorLogPrintf("%T: yEncDecode(): File %s already exists\n", m_nameBuffer);
        return false;
    }
    OutputFileBuf output;
    if (!OpenNamedOutput(output, m_destFolder.c_str(), option, "yEncDecode(): ")) {
        ErrorLogPrintf("yEncDecode(): Could not create output file \"%s\"\n",
                       PWTFile::JoinPath(m_destFolder.c_str(), m_nameBuffer).c_str());
        m_error = kDecodeCannotCreateOutput;
        return false;
    }
    const std::string outputPath = GetOutputPath();

    DECLOG("yEncDecode Part loop.\n");
    m_fileSize = size;
    m_fileCrc = 0;
    m_haveFileCrc = false;
    m_runningPos = 0;
    m_runningCrc = 0xFFFFFFFFu;
    m_runningInOrder = true;
    m_highestEnd = 0;
    m_bytesPlaced = 0;
    m_tooSparse = false;
    bool decoded = false, damaged = false, writeFailed = false;
    if (!listed)
        present = PWTFile::ListParts(m_partsFolder.c_str(), m_setName.c_str(), total, &m_partBytes);
    if (present.size() != size_t(total > 0 ? total : 0))
        damaged = true;
    {
        // The read buffer and the write blocks come from the pool and go back to it: fresh
        // megabytes would cost their page faults in every decode.
        m_readBuffer = TakeDecodeBlock(size_t(1) << 20);
        OverlappedWriter writer(output, OverlappedWriter::ThreadUsed());
        for (int i : present) {
            const std::string path = PWTFile::BuildPartFilePath(m_partsFolder.c_str(), m_setName.c_str(), i, total);
            PartResult r;
            ReadPart(writer, path.c_str(), r);
            decoded = decoded || r.decoded;
            damaged = damaged || r.damaged;
            writeFailed = writeFailed || r.writeFailed;
            if (writeFailed)
                break;
        }
        // Every block written (or dropped after a failure) before the file is closed.
        if (!writer.Finish())
            writeFailed = true;
        GiveDecodeBlock(std::move(m_readBuffer));
        m_readBuffer.clear();
    }
    // A file shorter or longer than announced is damaged. A missing last part leaves it
    // short: it ends with the last byte that arrived, never padded with zeros up to a
    // size that an article claims.
    if (m_highestEnd > m_fileSize && m_fileSize)
        damaged = true;
    if (!writeFailed && m_fileSize > m_highestEnd)
        damaged = true;
    if (!output.Close())
        writeFailed = true;
    if (writeFailed) {
        ErrorLogPrintf("%T: yEncDecode(): Writing \"%s\" failed; the parts are kept.\n", outputPath.c_str());
        DeleteFileA(outputPath.c_str());
        m_error = kDecodeWriteFailed;
        return false;
    }
    if (!decoded) {
        // Not one part gave data: no empty file is left behind to look like a result.
        DeleteFileA(outputPath.c_str());
    }
    if (decoded && !damaged && m_haveFileCrc) {
        // The whole file against the "crc32" of the =yend lines: the running CRC when the
        // parts came in file order, else the file read back from disk.
        uint32_t fileCrc = ~m_runningCrc;
        if (!(m_runningInOrder && m_runningPos == m_fileSize)) {
            fileCrc = ~0u;
            HANDLE h = CreateFileA(outputPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                std::vector<uint8_t> buf(1 << 20);
                uint32_t reg = 0xFFFFFFFFu;
                DWORD got = 0;
                while (ReadFile(h, buf.data(), DWORD(buf.size()), &got, nullptr) && got)
                    reg = Crc32UpdateRegister(reg, buf.data(), got);
                CloseHandle(h);
                fileCrc = ~reg;
            }
        }
        if (fileCrc != m_fileCrc)
            damaged = true;
    }
    if (damaged) {
        ErrorLogPrintf("%T: yEncDecode(): \"%s\" is incomplete or damaged (missing part, size or CRC); the parts are "
                       "kept.\n",
                       outputPath.c_str());
        m_error = kDecodeDamaged;
        // Under its final name a damaged file would pass for a good one (a joiner would
        // take a damaged split piece): it is kept under a name that says it is not whole.
        if (decoded && (m_tooSparse || m_highestEnd - std::min(m_highestEnd, m_bytesPlaced) > m_bytesPlaced)) {
            // More zeros than data: nothing worth keeping beside the parts, which hold
            // everything that arrived.
            ErrorLogPrintf("%T: yEncDecode(): \"%s\" would hold more zeros than the %s bytes received; no "
                           ".partial is kept.\n",
                           outputPath.c_str(), std::to_string(m_bytesPlaced).c_str());
            DeleteFileA(outputPath.c_str());
            decoded = false;
        } else if (decoded) {
            if (MoveToPartialName()) {
                ErrorLogPrintf("%T: yEncDecode(): kept as \"%s\".\n", GetOutputPath().c_str());
            } else {
                ErrorLogPrintf("%T: yEncDecode(): \"%s\" could not be renamed; removed.\n", outputPath.c_str());
                DeleteFileA(outputPath.c_str());
                decoded = false;
            }
        }
    }
    // Only a file that was written, closed and found whole enters the history.
    if (decoded && m_error == 0 && HistoryAllowed()) {
        DECLOG("Adding to history.\n");
        DecodeHistoryAdd(m_nameBuffer, false);
    }
    if (decoded && m_error == 0)
        PostProcessFile();
    return decoded;
}
