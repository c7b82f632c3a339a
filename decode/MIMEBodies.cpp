// The MIME body decoders (base64, quoted-printable, UU data in a MIME body) and the rules
// that name and open their output files.
#include "decode/MIMEDecoder.h"

#include "decode/DecodeLog.h"
#include "decode/DecodeServices.h"
#include "decode/PWTFile.h"
#include "decode/SplitSetFormat.h"
#include "decode/UUDecoder.h"
#include "decode/UULine.h"
#include "foundation/Base64.h"
#include "foundation/ByteSearch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <cstdio>
#include <cstring>

namespace {

const size_t kQuotedPrintableCapacity = 3078;
// Decoded bodies reach their file in writes of this size (the output buffer's own).
const size_t kBlockWrite = OutputFileBuf::kCapacity;
// NONAME(n) numbers tried before a body is given up; far beyond any real folder.
const int kMaxNonameNumber = 100000;

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsEndLine(const char* line)
{
    return line[0] == '`' || std::strncmp(line, "end", 3) == 0;
}

} // namespace

size_t MIMEDecoder::QuotedPrintableDecodeLine(const char* line, uint8_t* out, size_t capacity)
{
    return QuotedPrintableDecodeSpan(line, line ? std::strlen(line) : 0, out, capacity);
}

size_t MIMEDecoder::QuotedPrintableDecodeSpan(const char* line, size_t length, uint8_t* out, size_t capacity)
{
    size_t n = 0;
    if (!line || !out || capacity < 5) return 0;
    // Past the given length the line reads as its terminating NUL.
    auto at = [&](size_t i) -> char { return i < length ? line[i] : 0; };
    size_t i = 0;
    while (n <= capacity - 5) {
        const char c = at(i);
        if (c == 0) {
            out[n++] = '\r';
            out[n++] = '\n';
            break;
        }
        if (c != '=') {
            // A run of plain characters at once, as many as the loop's room test lets through.
            const size_t room = capacity - 4 - n;
            const size_t avail = length - i < room ? length - i : room;
            const size_t run = CopyUntilEither(reinterpret_cast<char*>(out + n), line + i, avail, '=', 0);
            n += run;
            i += run;
            continue;
        }
        const char c1 = at(i + 1);
        if (c1 == 0) break;  // soft line break: the next line continues this one
        const char c2 = at(i + 2);
        if (c2 == 0) break;  // a cut escape at the line end writes nothing more
        const int high = HexValue(c1);
        const int low = HexValue(c2);
        if (high >= 0 && low >= 0) {
            out[n++] = static_cast<uint8_t>(high * 16 + low);
        } else {
            out[n++] = '=';
            out[n++] = static_cast<uint8_t>(c1);
            out[n++] = static_cast<uint8_t>(c2);
        }
        i += 3;
    }
    return n;
}

// Unless the history is ignored: a name the filter rejects or the history holds is refused.
bool MIMEDecoder::NameAllowed(const char* name, const char* filteredFormat, const char* historyFormat)
{
    if (ignoreHistory) return true;
    if (filenameChecker.IsFiltered(name)) {
        ErrorLogPrintf(filteredFormat, name);
        DECLOG(filteredFormat, name);
        m_skippedOnPurpose = true;
        return false;
    }
    if (DecodeHistoryFind(name)) {
        ErrorLogPrintf(historyFormat, name);
        userMessage = std::string("File \"") + name + "\" found in history after decode.  Discarding.";
        m_skippedOnPurpose = true;
        return false;
    }
    return true;
}

// NONAME(n) with the extension the content type suggests, the first n free in the output
// folder. The extension comes from the article, so the name is made safe like any other.
bool MIMEDecoder::MakeNonameName(MIMEHeader* header, bool filter)
{
    DECLOG("Creating NONAMEnn filename.\n");
    CFlexiString<32> extension;
    header->GetExtension(extension);
    for (int n = 1; n <= kMaxNonameNumber; ++n) {
        char name[64];
        snprintf(name, sizeof name, "NONAME(%d)%s", n, extension.GetText());
        MakeSafeFilename(name);
        candidateName = name;
        if (filter && !ignoreHistory && filenameChecker.IsFiltered(name)) {
            ErrorLogPrintf("%T ProcessFilename(): Filename '%s' filtered by header filter.\n", name);
            m_skippedOnPurpose = true;
            return false;
        }
        if (!FileExists(PWTFile::JoinPath(outputDir.GetText(), name).c_str())) {
            DECLOG("MIME body has no filename.  Using \"%s\".\n", name);
            return true;
        }
    }
    ErrorLogPrintf("%T ProcessFilename(): No free NONAME name in \"%s\".\n", outputDir.GetText());
    return false;
}

void MIMEDecoder::ApplyOverwriteAndOpen(OutputFileBuf& output, MIMEHeader* header, int option,
                                        bool describeNumbered)
{
    DECLOG("Overwrite options\n");
    bool numbered = false;
    if (option == 0 && g_DirChecker.FileExists(candidateName.GetText(), outputDir.GetText())) {
        DECLOG("Calling CreateNumberedFile()\n");
        std::string used;
        FILE* file = PWTFile::OpenOutputFile(outputDir.GetText(), candidateName.GetText(), used, false);
        if (file) {
            output.Attach(file);
            outputName = used.c_str();
            outputPath = PWTFile::JoinPath(outputDir.GetText(), used.c_str()).c_str();
            DECLOG("%T: PF: Actual name: %s\n", used.c_str());
        }
        numbered = true;
    } else {
        output.Open(outputPath.GetText());
    }
    if (!output.IsOpen() || (numbered && !describeNumbered)) return;
    const char* description = header->GetDescription();
    if (DecodeSettingInt("SaveDescOption", 0) != 0 && description)
        DecodeDescriptionLine(outputName.GetText(), description, outputDir.GetText());
}

bool MIMEDecoder::ProcessFilename(OutputFileBuf& output, MIMEHeader* header)
{
    m_historyName.clear();
    candidateName.Free();
    const bool laterPiece = header->partTotal != 0 && header->partNumber > 1;
    bool named = false;
    const char* filtered = "%T ProcessFilename(): Filename '%s' filtered by header filter.\n";
    if (!header->contentName.IsEmpty() && MakeSafeFilename(header->contentName)) {
        candidateName = header->contentName;
        DECLOG("1Searching history: %s.\n", candidateName.GetText());
        named = true;
        if (!laterPiece || !m_piecesStarted.count(PWTFile::JoinPath(outputDir.GetText(), candidateName.GetText()))) {
            if (!NameAllowed(candidateName.GetText(), filtered,
                             "%T ProcessFilename(): The downloaded file was found in the history list. Discarding.\n"))
                return false;
        }
    } else if (!header->dispositionFilename.IsEmpty() && MakeSafeFilename(header->dispositionFilename)) {
        candidateName = header->dispositionFilename;
        DECLOG("2Searching history: %s.\n", candidateName.GetText());
        named = true;
        if (!laterPiece || !m_piecesStarted.count(PWTFile::JoinPath(outputDir.GetText(), candidateName.GetText()))) {
            if (!NameAllowed(candidateName.GetText(), filtered,
                             "%T ProcessFilename2: File found in the history. Discarding.\n"))
                return false;
        }
    } else if (!MakeNonameName(header, true)) {
        return false;
    }
    // The history learns the name once its file is complete (FinishBody); a made-up
    // name never enters it.
    if (named) m_historyName = candidateName.GetText();

    outputName = candidateName;
    outputPath = PWTFile::JoinPath(outputDir.GetText(), candidateName.GetText()).c_str();
    DECLOG("%T: ProcessFilename(): Making sure \"%s\" exists.\n", outputDir.GetText());
    // Once per decode and folder: each look walks every folder of the path with file-system
    // calls, and a set's pieces all go to the same folder.
    if (m_folderMade != outputDir.GetText()) {
        if (MakeSureFolderExists(outputDir.GetText()))
            m_folderMade = outputDir.GetText();
        else
            ErrorLogPrintf("%T: ProcessFilename(): Failed to create \"%s\".\n", outputDir.GetText());
    }

    if (header->partTotal != 0 && header->partNumber != 1) {
        if (header->partNumber <= 0) {
            ErrorLog("Invalid part number in MIME Article", "Base64DecodeBody()");
            error = kDecodeBadMimePart;
            return false;
        }
        // Only a file the first piece wrote in this decode is continued: a file of that
        // name that was already there (its first piece refused) is left alone.
        if (!m_piecesStarted.count(outputPath.GetText())) {
            ErrorLogPrintf("%T: ProcessFilename(): Piece %d of \"%s\" follows no first piece written by this "
                           "decode. Discarding.\n",
                           int(header->partNumber), outputPath.GetText());
            return false;
        }
        m_historyName = m_piecesStarted[outputPath.GetText()];
        FILE* file = fopen(outputPath.GetText(), "ab");
        if (file) output.Attach(file);
        if (!output.IsOpen()) NoteOutputNotOpened();
        return output.IsOpen();
    }

    const int option = ignoreHistory ? 1 : DecodeSettingInt("OverwriteOption", 0);
    const bool exists = option != 1 && g_DirChecker.FileExists(candidateName.GetText(), outputDir.GetText());
    if (option == 2 && exists) {
        ErrorLogPrintf("File exists and Discard option is set. Discarding.\n");
        m_skippedOnPurpose = true;
        return false;
    }
    if (option == 0 && exists && header->partTotal > 1) {
        ErrorLogPrintf("Cannot rename MIME partial.  Discarding instead.\n");
        error = kDecodePartialMoveFailed;
        return false;
    }
    ApplyOverwriteAndOpen(output, header, option, false);
    if (!output.IsOpen()) NoteOutputNotOpened();
    return output.IsOpen();
}

// A file that could not be opened (held by another program, access denied) wrote nothing:
// unlike a refused name, that must not read as a clean decode, which deletes the parts.
void MIMEDecoder::NoteOutputNotOpened()
{
    ErrorLogPrintf("%T ProcessFilename(): Could not create file \"%s\" for output\n", outputPath.GetText());
    error = kDecodeCannotCreateOutput;
}

bool MIMEDecoder::FinishBody(OutputFileBuf& output, const MimeStream& stream, MIMEHeader* header,
                             const char* place)
{
    const std::string path = outputPath.GetText();
    const bool firstPiece = header->partTotal > 1 && header->partNumber == 1;
    const bool closed = output.Close();
    if (!closed || stream.ReadFailed()) {
        // A full disk, or an article that could not be read to its end (a failed read ends
        // the lines as the end of the file would): the partial file goes, and with the
        // error the parts stay for another try.
        ErrorLogPrintf(closed ? "%T: %s(): Reading the article of \"%s\" failed; the parts are kept.\n"
                              : "%T: %s(): Writing \"%s\" failed; the parts are kept.\n",
                       place, path.c_str());
        std::remove(path.c_str());
        m_piecesStarted.erase(path);
        error = closed ? kDecodeCannotOpenPart : kDecodeWriteFailed;
        return false;
    }
    if (firstPiece) m_piecesStarted[path] = m_historyName;
    // A file carried in several articles is handed on once its last piece is in: the
    // history, the launch rules and the joiner see only whole files.
    if (header->partTotal > 1 && header->partNumber < header->partTotal) return true;
    if (header->partTotal > 1) m_piecesStarted.erase(path);
    if ((flags & 4) && !m_historyName.empty()) {
        DECLOG("1Adding file\n");
        DecodeHistoryAdd(m_historyName.c_str(), false);
    }
    if (gDecodeDoneCallback) gDecodeDoneCallback(this, 0);
    if (IsThreeDigitExtension(outputName.GetText())) JoinSplitPiece(header, place);
    return true;
}

void MIMEDecoder::JoinSplitPiece(MIMEHeader* header, const char* place)
{
    const std::string piece = PWTFile::JoinPath(outputDir.GetText(), outputName.GetText());
    int number = 0;
    std::string text;
    const char* description = header->GetDescription();
    if (!DecodeJoinSplitPiece(piece.c_str(), outputDir.GetText(), description ? description : "", ignoreHistory,
                              number, text) &&
        number != 0) {
        const char* who = std::strcmp(place, "Base64DecodeBody") == 0 ? "Base64DecodeBody()"
                          : std::strcmp(place, "UUDecodeBody") == 0  ? "UUDecodeBody()"
                                                                     : "QPDecodeBody()()";
        ErrorLogPrintf("%T: %s: Error number %d: \"%s\" when joining split set: %s.\n", who, number, text.c_str(),
                       piece.c_str());
    }
}

bool MIMEDecoder::DecodeTextBody(MIMEHeader* header, MimeStream& stream, BodyKind kind)
{
    const bool base64 = kind == BodyKind::Base64;
    DECLOG(base64 ? "B64Body\n" : "Quoted-Printable Body\n");
    OutputFileBuf output;
    if (!ProcessFilename(output, header)) {
        if (error == kDecodeOk)
            ErrorLogPrintf(base64 ? "Could not open file for base64 output\n"
                                  : "Could not open file for quoted-printable output.\n");
        return false;
    }
    DECLOG("Main loop\n");
    // Decoded bytes gather in a block that goes to the file in whole buffer-sized writes,
    // which the output takes without a copy; a failed write leaves the rest unwritten.
    bool writing = true;
    m_block.resize(kBlockWrite * 2 + kQuotedPrintableCapacity);
    size_t used = 0;
    auto flush = [&](bool all) {
        const size_t n = all ? used : used - used % kBlockWrite;
        if (n && writing && !output.Write(m_block.data(), n)) writing = false;
        std::memmove(m_block.data(), m_block.data() + n, used - n);
        used -= n;
    };
    // The most one line of either kind gives.
    const size_t lineOut = base64 ? kLineSize : kQuotedPrintableCapacity;
    // One line's decoding into the block; true when its padding ends the data.
    auto decode = [&](const char* line, size_t length) {
        if (used >= kBlockWrite) flush(false);
        if (base64) {
            int equals = 0;
            used += Base64DecodeSpan(line, length, m_block.data() + used, lineOut, equals);
            return equals != 0;
        }
        used += QuotedPrintableDecodeSpan(line, length, m_block.data() + used, lineOut);
        return false;
    };
    for (bool ended = false; !ended;) {
        // Whole lines straight from the stream's buffer. A line that may be a multipart
        // delimiter, is cut by the buffer's end or is longer than the line buffer is read
        // by ReadBodyLine, as every line used to be.
        const char* data = nullptr;
        size_t size = 0;
        if (stream.Buffered(data, size)) {
            size_t taken = 0;
            while (taken < size && !ended) {
                const char* line = data + taken;
                const size_t left = size - taken;
                if (line[0] == '-') break;
                const char* lf = FindByte(line, left < kLineSize - 1 ? left : kLineSize - 1, '\n');
                if (!lf) break;
                size_t length = size_t(lf - line);
                taken += length + 1;
                m_lineEnded = true;
                // As ReadBodyLine gives it: a CR before the LF goes with the line end.
                if (length && line[length - 1] == '\r') --length;
                ended = decode(line, length);
            }
            stream.Skip(taken);
            if (ended) break;
        }
        const char* line = ReadBodyLine(header, stream);
        if (!line) break;
        // Padding ends the data; what follows is left for the multipart walker.
        ended = decode(line, std::strlen(line));
    }
    flush(true);
    const bool finished =
        FinishBody(output, stream, header, base64 ? "Base64DecodeBody" : "QuotedPrintableDecodeBody");
    DECLOG(base64 ? "Base64DecodeBody(): Exiting.\n" : "QuotedPrintableDecodeBody(): Exiting\n");
    return finished;
}

bool MIMEDecoder::Base64DecodeBody(MIMEHeader* header, MimeStream& stream)
{
    return DecodeTextBody(header, stream, BodyKind::Base64);
}

bool MIMEDecoder::QuotedPrintableDecodeBody(MIMEHeader* header, MimeStream& stream)
{
    return DecodeTextBody(header, stream, BodyKind::QuotedPrintable);
}

bool MIMEDecoder::FindBeginLine(MIMEHeader* header, MimeStream& stream)
{
    candidateName.Free();
    m_nonameCandidate = false;
    DECLOG("Finding Begin\n");
    while (const char* line = ReadBodyLine(header, stream)) {
        if (std::strncmp(line, "begin", 5) != 0) continue;
        if (FindNoCase(line, "cut here") || std::strstr(line, "======") || std::strstr(line, "-----")) continue;
        const char* p = line + 5;
        while (*p == ' ' || *p == '\t') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '"') ++p;
        const char* end = std::strchr(p, '"');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length) {
            candidateName.SetN(p, uint32_t(length));
        } else {
            if (!MakeNonameName(header, false)) return false;
            m_nonameCandidate = true;
        }
        MakeSafeFilename(candidateName);
        return true;
    }
    return false;
}

bool MIMEDecoder::FindFirstUULine(MIMEHeader* header, MimeStream& stream)
{
    DECLOG("Finding first line.\n");
    for (;;) {
        const uint64_t position = stream.Tell();
        const char* line = ReadBodyLine(header, stream);
        if (!line) {
            stream.Seek(position);
            return false;
        }
        if (IsUULine(line) && line[0] != ' ') {
            stream.Seek(position);
            return true;
        }
    }
}

bool MIMEDecoder::UUDecodeBody(MIMEHeader* header, MimeStream& stream)
{
    DECLOG("UUDecodeBody()\n");
    m_historyName.clear();
    if (!MakeSureFolderExists(outputDir.GetText())) {
        ErrorLogLastError("Creating directory to store decoded file", "UUDecodeBody()");
        return false;
    }
    if (!FindBeginLine(header, stream)) {
        ErrorLog("Could not find a file in the article.  No 'begin' line found.", "UUDecodeBody");
        return false;
    }
    // A made-up name is not the file's own: it is neither looked up in nor added to the
    // history, as for base64 and quoted-printable bodies.
    if (!ignoreHistory && !m_nonameCandidate) {
        DECLOG("Searching history.\n");
        if (filenameChecker.IsFiltered(candidateName.GetText())) {
            ErrorLogPrintf("%T UUDecodeBody(): Filename '%s' filtered by header filter.\n", candidateName.GetText());
            return false;
        }
        if (DecodeHistoryFind(candidateName.GetText())) {
            ErrorLog("%T Downloaded file was found in the global history list. Ignoring.", "UUDecodeBody");
            userMessage =
                std::string("File \"") + candidateName.GetText() + "\" found in history after decode.  Discarding.";
            return false;
        }
    }
    if (!FindFirstUULine(header, stream)) {
        ErrorLog("Could not find a valid uuencoded line in the source file", "UUDecodeBody");
        error = kDecodeNoUULine;
        return false;
    }
    outputName = candidateName;
    outputPath = PWTFile::JoinPath(outputDir.GetText(), candidateName.GetText()).c_str();
    DECLOG("Handling overwrite options.\n");
    const int option = ignoreHistory ? 1 : DecodeSettingInt("OverwriteOption", 0);
    if (option == 2 && g_DirChecker.FileExists(candidateName.GetText(), outputDir.GetText())) {
        ErrorLog("Output file already exists", "UUDecodeFile");
        return false;
    }
    OutputFileBuf output;
    ApplyOverwriteAndOpen(output, header, option, true);
    if (!output.IsOpen()) {
        ErrorLogPrintf("%T UUDecodeBody(): Could not create file \"%s\" for uudecode output\n", outputPath.GetText());
        error = kDecodeCannotCreateOutput;
        return false;
    }
    if (!m_nonameCandidate) m_historyName = candidateName.GetText();

    DECLOG("Main loop.\n");
    bool writing = true;
    while (const char* line = ReadBodyLine(header, stream)) {
        if (*line && !IsUULine(line)) break;
        if (IsEndLine(line)) break;
        // The line lives in the decoder's own line buffer; the line decoder may change it.
        char* work = m_line;
        const int32_t n = uudecodel(m_uuOut, int32_t(sizeof m_uuOut), work, int32_t(std::strlen(work)));
        if (n > 0 && writing && !output.Write(m_uuOut, size_t(n))) writing = false;
    }
    const bool finished = FinishBody(output, stream, header, "UUDecodeBody");
    DECLOG("UUDecodeBody(): Exiting.\n");
    return finished;
}
