// The MIME decoder object, its readers and the decision tree over articles and bodies.
#include "decode/MIMEDecoder.h"

#include "decode/DecodeLog.h"
#include "decode/PWTFile.h"
#include "decode/UUDecoder.h"
#include "foundation/FileTime64.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A header line joined from continuation lines is held to this size; what an article
// folds on beyond it is read and dropped.
const size_t kMaxHeaderLine = 1 << 20;
// Bodies inside bodies (nested multiparts, collected message/partial messages) beyond
// this are not walked: mail programs nest a handful deep, and each level costs stack.
const int kMaxNesting = 50;

// The length is taken by reference so that the caller's count stays in step with the shortened
// string. One line feed goes at most: "ab\n" with length 3 becomes "ab" with length 2, and a
// length of 0 is tested first because line[length - 1] would otherwise read before the buffer.
void DropLineFeed(char* line, size_t& length)
{
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
}

} // namespace

MIMEDecoder::MIMEDecoder()
{
    m_line[0] = 0;
    m_continuation[0] = 0;
}

MIMEDecoder::~MIMEDecoder()
{
    // free() accepts null, so no test is needed when no header line outgrew the buffer.
    // DropPartialCollections also deletes files on disk: a decoder destroyed while a message is
    // still being collected leaves no temporary file in the parts folder.
    std::free(m_heapLine);
    DropPartialCollections();
}

void MIMEDecoder::GetOutputPath(std::string& out) const
{
    CFlexiString<128> path(outputDir.GetText());
    path.AppendPath(outputName.GetText());
    out = path.GetText();
}

std::string MIMEDecoder::GetOutputPath() const
{
    std::string out;
    GetOutputPath(out);
    return out;
}

// --- Readers ---

char* MIMEDecoder::ReadHeaderLine(MimeStream& stream)
{
    // Each call first frees the heap line of the call before. A pointer returned earlier is
    // therefore dead from here on, whether or not the caller gave it back with FreeLine.
    std::free(m_heapLine);
    m_heapLine = nullptr;
    m_heapCapacity = 0;
    size_t length = 0;
    if (!stream.ReadLine(m_line, sizeof m_line, length)) return nullptr;
    DropLineFeed(m_line, length);
    // The blank line that ends a header block is returned before any look at continuation lines.
    // Otherwise a body whose first line begins with a space would be joined to it and lost as
    // header text.
    if (length == 0) return m_line;
    char* line = m_line;
    // Peek leaves the character in the stream, so a line that starts a new field is still whole
    // for the next call.
    while (stream.Peek() == ' ' || stream.Peek() == '\t') {
        size_t more = 0;
        if (!stream.ReadLine(m_continuation, sizeof m_continuation, more)) break;
        DropLineFeed(m_continuation, more);
        // The fold has already been read at this point, so dropping it still moves the stream on.
        // A later, shorter fold may fit again and is then appended.
        if (length + more >= kMaxHeaderLine) continue;
        // The extra 1 is room for the terminating NUL. With the 2048-byte buffer, 2000 characters
        // plus a fold of 47 need exactly 2048 and stay here; a fold of 48 moves the line to the
        // heap.
        if (line == m_line && length + more + 1 <= sizeof m_line) {
            std::memcpy(m_line + length, m_continuation, more + 1);
            length += more;
            continue;
        }
        const size_t needed = length + more + 1;
        if (line != m_heapLine || needed > m_heapCapacity) {
            // Doubling: an article folding one field over many short lines must not
            // have the whole line copied again for every fold.
            size_t capacity = needed * 2;
            // The cap cannot fall below what is needed, because the size test above keeps length +
            // more + 1 within kMaxHeaderLine. A need of 600000 bytes doubles to 1200000 and is cut
            // to 1048576.
            if (capacity > kMaxHeaderLine) capacity = kMaxHeaderLine;
            char* grown = static_cast<char*>(std::malloc(capacity));
            if (!grown) continue;  // memory short: the fold is dropped, the line stays usable
            // Copy before free: from the second growth on, line is the old heap block itself. The
            // new block and its capacity are recorded together, since the growth test relies on
            // both.
            std::memcpy(grown, line, length + 1);
            std::free(m_heapLine);
            m_heapLine = grown;
            m_heapCapacity = capacity;
            line = grown;
        }
        std::memcpy(line + length, m_continuation, more + 1);
        length += more;
    }
    return line;
}

// Takes whatever ReadHeaderLine returned. Null and the member line buffer are told apart from the
// heap line by address and are left alone, so callers need not know where the line lives. The
// result says whether something was freed.
bool MIMEDecoder::FreeLine(char* line)
{
    if (!line || line != m_heapLine) return false;
    std::free(m_heapLine);
    m_heapLine = nullptr;
    m_heapCapacity = 0;
    return true;
}

MIMEHeader* MIMEDecoder::ReadHeader(MimeStream& stream)
{
    // The end of the stream is tested before anything is allocated, which keeps two cases apart:
    // no data gives null, while a block that starts with its blank line gives a header with no
    // fields parsed.
    if (PeekChar(stream) < 0) return nullptr;
    MIMEHeader* header = new (std::nothrow) MIMEHeader;
    if (!header) return nullptr;
    for (;;) {
        char* line = ReadHeaderLine(stream);
        // A stream that ends inside the header block is not a failure here; the fields parsed so
        // far are returned.
        if (!line) break;
        if (!*line) {
            FreeLine(line);
            break;
        }
        if (*line != '\n') header->Parse(line);
        FreeLine(line);
    }
    return header;
}

// The pointer returned is the shared line buffer, so the next read of any kind overwrites it. Null
// does not tell the end of the data from a delimiter; callers just stop, and the multipart loop
// above them finds out by reading on from where the stream stands.
const char* MIMEDecoder::ReadBodyLine(const MIMEHeader* header, MimeStream& stream)
{
    // The position is noted before the read so that a delimiter can be put back. Without that,
    // SkipToFirstPart in the enclosing multipart would never see the line and would miss the part
    // that follows.
    const uint64_t position = stream.Tell();
    size_t length = 0;
    if (!stream.ReadLine(m_line, sizeof m_line, length)) return nullptr;
    if (header && m_line[0] == '-' && m_line[1] == '-' && header->FindDelimiterOwner(m_line)) {
        stream.Seek(position);
        return nullptr;
    }
    // This has to be noted before the line feed is dropped. It is false for a piece of a line
    // longer than the buffer and for a last line without a line feed, and DecodeMessagePartialBody
    // uses it to decide where CR LF belongs.
    m_lineEnded = length > 0 && m_line[length - 1] == '\n';
    DropLineFeed(m_line, length);
    return m_line;
}

// Called once for each part, not just for the first: it reads on until it has consumed the next
// delimiter of this multipart and returns true with the stream at the part's header. Whatever a
// body decoder left unread is passed over on the way. False means this multipart has no further
// part.
bool MIMEDecoder::SkipToFirstPart(const MIMEHeader* multipart, MimeStream& stream)
{
    for (;;) {
        const uint64_t position = stream.Tell();
        size_t length = 0;
        if (!stream.ReadLine(m_line, sizeof m_line, length)) return false;
        if (m_line[0] != '-' || m_line[1] != '-') continue;
        // The closing test first: a closing delimiter also starts with the delimiter.
        if (MIMEHeader::IsClosingDelimiter(multipart, m_line)) return false;
        // A nested multipart may lack its own closing delimiter. A delimiter that belongs to an
        // enclosing multipart ends it too, and the stream is set back before that line so that the
        // outer loop can act on it.
        const MIMEHeader* parent = multipart->parent;
        if (parent && parent->FindClosingOwner(m_line)) {
            stream.Seek(position);
            return false;
        }
        if (MIMEHeader::IsDelimiter(multipart, m_line)) return true;
        if (parent && parent->FindDelimiterOwner(m_line)) {
            stream.Seek(position);
            return false;
        }
    }
}

// The result is false because a skipped body writes no file; callers pass it straight on as their
// own answer. The stream is left at the delimiter or at the end of the data.
bool MIMEDecoder::SkipBody(const MIMEHeader* header, MimeStream& stream)
{
    while (ReadBodyLine(header, stream)) {
    }
    return false;
}

// --- Article and file entry points ---

bool MIMEDecoder::DecodeMimeArticle(const char* setName, int total, const char* partsFolder,
                                    const char* outputFolder, bool ignore)
{
    DECLOG("%T: DMA(): DecodeMimeArticle entered\n");
    error = kDecodeOk;
    userMessage.clear();
    ignoreHistory = ignore;
    outputDir = outputFolder ? outputFolder : "";
    m_sourceFolder = partsFolder ? partsFolder : "";
    m_piecesStarted.clear();
    m_skippedOnPurpose = false;
    DECLOG("%T: DMA(): Setting dest dir to %s\n", outputDir.GetText());

    DECLOG("%T: DMA(): Calling MakeSureDirectoryPathExists\n");
    // The remembered folder is emptied before the check and set again only after it succeeds, so a
    // failed attempt does not leave an earlier folder recorded as made.
    m_folderMade.clear();
    if (!MakeSureFolderExists(outputDir.GetText())) {
        DECLOG("%T: DMA(): MakeSureDirectoryPathExists returned an error.\n");
        ErrorLogLastError("Creating directory to store decoded file", "DecodeMimeArticle()");
        ErrorLog(outputDir.GetText(), "DecodeMimeArticle()");
        error = kDecodeNoOutputFolder;
        return false;
    }
    DECLOG("%T: DMA(): MakeSureDirectoryPathExists returned.\n");
    m_folderMade = outputDir.GetText();

    bool decoded = false;
    DECLOG("%T: DMA(): Entering part loop.\n");
    // One file from any part is enough for a true result, but a part that cannot be named, opened
    // or read ends the whole set with false, even after earlier parts wrote files. Those exits
    // drop the collected messages, as no later piece will come.
    for (int part = 1; part <= total; ++part) {
        DECLOG("%T: DMA(): Creating part name.\n");
        std::string name;
        if (!PWTFile::GetPartFileNameStr(name, setName, part, total)) {
            ErrorLogPrintf("%T: DMA(): Failed to create part name.\n");
            error = kDecodeNoPartName;
            DropPartialCollections();
            return false;
        }
        DECLOG("%T: DMA(): Creating strFilename.\n");
        const std::string path = PWTFile::JoinPath(partsFolder, name.c_str());
        DECLOG("%T: DMA(): Opening %s.\n", path.c_str());
        MimeStream stream;
        if (!stream.Open(path.c_str())) {
            DECLOG("%T: DMA(): Failed to open %s.\n", path.c_str());
            ErrorLog("Could not open file for decoding", "DecodeMimeArticle");
            error = kDecodeCannotOpenPart;
            DropPartialCollections();
            return false;
        }
        DECLOG("%T: DMA(): Successfully opened %s.\n", path.c_str());
        DECLOG("%T: DMA(): Creating MIMEHeader\n");
        MIMEHeader* header = ReadHeader(stream);
        if (!header) {
            DECLOG("%T: DMA(): Failed to create MIMEHeader\n");
            error = kDecodeBadMimeHeader;
            DropPartialCollections();
            return false;
        }
        DECLOG("%T: DMA(): Created MIMEHeader\n");

        // The test is made for every part, yet a match at part 3, say, hands over the set from its
        // beginning: the UU decoder gets the set name and total, not this stream. That is why the
        // header is deleted and the stream closed first.
        if (HandsOver(*header, path.c_str())) {
            // The article only carries MIME headers: the UU decoder takes the whole set.
            DECLOG("%T: DMA(): Type is 7bit text or Bommanews-224-40 or yEnc-Power-Post or Unison detected. "
                   "Deleting m and closing file\n");
            delete header;
            stream.Close();
            DropPartialCollections();
            DECLOG("%T: DMA(): Creating UUDecoder\n");
            UUDecoder uu;
            const uint64_t start = FileTime64::Now().Get();
            bool uuDecoded = false;
            // The sniffed value selects the decoder: 7 is yEnc and 8 is Bomma. Everything else
            // goes to the UU decoder, including a negative value, which means no format was
            // recognised and counts below when the decode fails without an error.
            const int32_t sniffed = SniffEncoding(path.c_str());
            switch (sniffed) {
            case 7:
                DECLOG("%T: DMA(): Calling yEncDecode\n");
                uuDecoded = uu.yEncDecode(setName, total, partsFolder, outputFolder, ignoreHistory, false, "");
                DECLOG("%T: DMA(): yEncDecode returned\n");
                break;
            case 8:
                DECLOG("%T: DMA(): Calling BommaDecode\n");
                uuDecoded = uu.BommaDecode(setName, total, partsFolder, outputFolder, ignoreHistory);
                DECLOG("%T: DMA(): BommaDecode returned\n");
                break;
            default:
                DECLOG("%T: DMA(): Calling UUDMultiPart\n");
                uuDecoded = uu.UUDMultiPart(setName, total, partsFolder, outputFolder, ignoreHistory);
                DECLOG("%T: DMA(): UUDMultiPart returned\n");
                break;
            }
            uu.m_totalTotal += FileTime64::Now().Get() - start;
            if (g_DecLogOn) {
                char times[160];
                // The totals count units of 100 nanoseconds, so dividing by 10000 gives
                // milliseconds: 25000000 units print as 2500.
                snprintf(times, sizeof times, "Total time: %llums, \nWrite time: %llums,\n Read time: %llums",
                         static_cast<unsigned long long>(uu.m_totalTotal / 10000),
                         static_cast<unsigned long long>(uu.m_writeTotal / 10000),
                         static_cast<unsigned long long>(uu.m_readTotal / 10000));
                DebugLog("%T: %s\n", times);
            }
            error = uu.GetErrorCode();
            // Articles in which no decoder found anything keep their parts: a 0 here
            // would read as "done" and delete them.
            if (!uuDecoded && error == kDecodeOk && sniffed < 0) error = kDecodeUnknownEncoding;
            if (uuDecoded) outputName = uu.GetFilename().c_str();
            userMessage = uu.GetResultText();
            return uuDecoded;
        }

        DECLOG("%T: DMA(): Calling DecodeMimeBody\n");
        if (DecodeMimeBody(header, stream)) decoded = true;
        delete header;
        if (ReportReadFailure(stream, path.c_str())) {
            DropPartialCollections();
            return false;
        }
    }
    // Entries still listed here are files whose last piece was not seen. The error is changed only
    // from kDecodeOk, so a more exact reason set during the decode survives.
    for (const auto& started : m_piecesStarted) {
        // A file whose last piece never came stays as far as it was written; the error
        // keeps the parts.
        ErrorLogPrintf("%T: DecodeMimeArticle(): \"%s\" is incomplete: its last piece is missing.\n",
                       started.first.c_str());
        if (error == kDecodeOk) error = kDecodeDamaged;
    }
    if (!m_partialFiles.empty()) {
        // Pieces of a message whose last piece is not in the set: the message cannot be
        // decoded, and the parts are all there is of it.
        for (const auto& collecting : m_partialFiles)
            ErrorLogPrintf("%T: DecodeMimeArticle(): Message \"%s\" is incomplete: its last piece is missing.\n",
                           collecting.first.c_str());
        if (error == kDecodeOk) error = kDecodeDamaged;
        DropPartialCollections();
    }
    if (!decoded && error == kDecodeOk && !m_skippedOnPurpose) {
        // Nothing in the set was written and nothing was refused on purpose: a clean
        // result would delete parts that hold something no decoder here recognised.
        ErrorLogPrintf("%T: DecodeMimeArticle(): Nothing to decode was found in \"%s\"; the parts are kept.\n",
                       setName ? setName : "");
        error = kDecodeUnknownEncoding;
    }
    return decoded;
}

bool MIMEDecoder::DecodeMimeFile(const char* fileName, const char* folder, const char* outputFolder)
{
    m_folderMade.clear();
    if (!MakeSureFolderExists(outputFolder ? outputFolder : "")) {
        error = kDecodeNoOutputFolder;
        ErrorLogLastError("Creating directory to store decoded file", "DecodeMimeFile()");
        ErrorLog(outputFolder ? outputFolder : "", "DecodeMimeFile()");
        return false;
    }
    const std::string path = PWTFile::JoinPath(folder, fileName);
    MimeStream stream;
    if (!stream.Open(path.c_str())) {
        ErrorLogPrintf("%T: DecodeMimeFile(): fopen error \"%s\"\n", std::strerror(errno));
        error = kDecodeCannotOpenPart;
        ErrorLogPrintf("%T: DecodeMimeFile(): Could not open file \"%s\" for decoding\n", path.c_str());
        return false;
    }
    outputDir = outputFolder ? outputFolder : "";
    // A collected message is decoded through this method in the middle of DecodeMimeArticle, which
    // has already set the parts folder; that folder then stays as it is.
    if (m_sourceFolder.empty()) m_sourceFolder = folder ? folder : "";
    MIMEHeader* header = ReadHeader(stream);
    if (!header) return false;
    const bool decoded = DecodeMimeBody(header, stream);
    delete header;
    // The read check stands first so that it runs even when nothing was decoded. In the other
    // order a false result would skip it, and the error would never be set.
    return !ReportReadFailure(stream, path.c_str()) && decoded;
}

bool MIMEDecoder::ReportReadFailure(const MimeStream& stream, const char* path)
{
    // A failed read ends the lines as the end of the file would: whatever the bodies made
    // of it, the article was not read whole, and the error keeps the parts.
    if (!stream.ReadFailed()) return false;
    ErrorLogPrintf("%T: MIMEDecoder: Reading \"%s\" failed before its end.\n", path);
    if (error == kDecodeOk) error = kDecodeCannotOpenPart;
    return true;
}

// Judges the set by part 1 alone. An encoding of -1 means no transfer encoding could be read, and
// the answer is then false. The hand-over answer is stored in either case, but not when the part
// could not be opened or its header not read.
bool MIMEDecoder::IsMIMEEncoded(std::string& name, const char* partsFolder, const char* setName, int total)
{
    std::string partName;
    if (!PWTFile::GetPartFileNameStr(partName, setName, 1, total)) return false;
    MimeStream stream;
    if (!stream.Open(PWTFile::JoinPath(partsFolder, partName.c_str()).c_str())) return false;
    DECLOG("%T: IsMIMEEncoded: Loading MIME Header\n");
    MIMEHeader* header = ReadHeader(stream);
    DECLOG("%T: IsMIMEEncoded: Finished loading MIME Header\n");
    if (!header) return false;
    const bool mime = header->encoding != -1;
    firstPartHandsOver = HandsOver(*header, PWTFile::JoinPath(partsFolder, partName.c_str()).c_str());
    if (mime) {
        // The name in the content type goes before the one in the disposition. When neither passes
        // the name check, the caller's string is left untouched.
        if (MakeSafeFilename(header->contentName))
            name = header->contentName.GetText();
        else if (MakeSafeFilename(header->dispositionFilename))
            name = header->dispositionFilename.GetText();
    }
    delete header;
    return mime;
}

// --- Decision tree ---

bool MIMEDecoder::HandsOver(const MIMEHeader& header)
{
    // Two of the tests look at the encoding; the last two search the poster agent for a substring
    // without regard to case, so a version number behind the name does not matter. One match is
    // enough, whatever type the header claims.
    return (header.type == kMimeText && header.encoding == kMime7Bit) || header.encoding == kMimeBomma ||
           Paths::StrStrNoCase(header.posterAgent.GetText(), "YENC-POWER-POST-A&A") ||
           Paths::StrStrNoCase(header.posterAgent.GetText(), "Unison/");
}

bool MIMEDecoder::HandsOver(const MIMEHeader& header, const char* path)
{
    if (HandsOver(header)) return true;
    // A text body is otherwise skipped as text; base64 text cannot begin a begin line.
    return header.type == kMimeText && header.encoding != kMimeBase64 && path && SniffEncoding(path) >= 0;
}

// Every level of nesting passes through here: parts of a multipart, and collected messages that
// come back through DecodeMimeFile. With 50 bodies open, the next one is skipped to its delimiter
// so that the multipart around it can go on with its other parts.
bool MIMEDecoder::DecodeMimeBody(MIMEHeader* header, MimeStream& stream)
{
    DECLOG("%T: DMB: IgnoreHistory() is %d\n", int(ignoreHistory));
    if (m_depth >= kMaxNesting) {
        ErrorLogPrintf("%T: DecodeMimeBody(): Body nested more than %d deep. Skipping it.\n", kMaxNesting);
        error = kDecodeUnknownContentType;
        return SkipBody(header, stream);
    }
    // The two counter steps enclose a single call with no return between them. Keep it that way: a
    // missed decrement would shrink the nesting allowed for the rest of this object's life.
    ++m_depth;
    const bool decoded = DecodeNestedBody(header, stream);
    --m_depth;
    return decoded;
}

bool MIMEDecoder::DecodeNestedBody(MIMEHeader* header, MimeStream& stream)
{
    switch (header->type) {
    case kMimeText:
        DECLOG("%T: DMB(): Text: Calling SkipBody\n");
        return SkipBody(header, stream);
    case kMimeImage:
    case kMimeVideo:
    case kMimeAudio:
    case kMimeApplication:
        DECLOG("%T: DMB(): image/video/audio/app: Calling DecodeMultimediaBody\n");
        return DecodeMultiMediaBody(header, stream);
    case kMimeMessage:
        DECLOG("%T: DMB(): Calling DecodeMessageBody\n");
        return DecodeMessageBody(header, stream);
    case kMimeMultipart:
        DECLOG("%T: DMB(): multipart: Calling DecodeMultiPartBody\n");
        return DecodeMultiPartBody(header, stream);
    // The body is left unread. Within a multipart that does no harm, since SkipToFirstPart reads
    // past it to the next delimiter.
    default:
        DECLOG("%T: DMB(): Unknown type. Returning error 5.\n");
        error = kDecodeUnknownContentType;
        return false;
    }
}

bool MIMEDecoder::DecodeMultiMediaBody(MIMEHeader* header, MimeStream& stream)
{
    DECLOG("%T: DMMB(): Entered.\n");
    switch (header->encoding) {
    case kMimeQuotedPrintable:
        DECLOG("%T: DMMB(): Calling QuotedPrintable.\n");
        return QuotedPrintableDecodeBody(header, stream);
    case kMimeBase64:
        DECLOG("%T: DMMB(): Calling Base64.\n");
        return Base64DecodeBody(header, stream);
    case kMime7Bit:
    case kMime8Bit:
    case kMimeUU:
        // An attachment in 7bit or 8bit can only be UU data.
        DECLOG("%T: DMMB(): Calling UUDecodeBody.\n");
        return UUDecodeBody(header, stream);
    default:
        ErrorLogPrintf("%T: Unknown Content-Transfer-Encoding \"%s\" in DecodeMultiMediaBody()\n",
                       header->encodingText.GetText());
        DECLOG("%T: DMMB(): Unknown CTE: \"%s\"\n", header->encodingText.GetText());
        error = kDecodeUnknownEncoding;
        return false;
    }
}

bool MIMEDecoder::DecodeMultiPartBody(MIMEHeader* header, MimeStream& stream)
{
    bool decoded = false;
    while (SkipToFirstPart(header, stream)) {
        MIMEHeader* part = ReadHeader(stream);
        // Null comes from the end of the data, where the next SkipToFirstPart ends the loop, or
        // from short memory, where it moves on to the following part.
        if (!part) continue;
        // The part is linked to its parent before its body is read, because the delimiters of the
        // enclosing multiparts are looked up from the part's own header. Unlinked, its body would
        // run on into the parts behind it.
        header->AddChild(part);
        if (DecodeMimeBody(part, stream)) decoded = true;
    }
    return decoded;
}

bool MIMEDecoder::DecodeMessageBody(MIMEHeader* header, MimeStream& stream)
{
    // Other message subtypes yield no file and set no error here. If the rest of the set gives
    // nothing either, DecodeMimeArticle turns that into kDecodeUnknownEncoding.
    if (header->subtype == kMimePartial) return DecodeMessagePartialBody(header, stream);
    return false;
}

bool MIMEDecoder::DecodeMessagePartialBody(MIMEHeader* header, MimeStream& stream)
{
    // Pieces without an id all share the key "temp", so they count as pieces of one message.
    const std::string id = header->partialId.IsEmpty() ? "temp" : header->partialId.GetText();
    if (header->partNumber <= 0) {
        error = kDecodeBadPartialNumber;
        ErrorLog("Invalid part number in MIME Message/Partial", "DecodeMessagePartialBody()\n");
        return false;
    }
    // The pieces collect under a name of this decode's own in the parts folder: nothing
    // in the output folder is replaced, and a piece cannot append to a file an earlier
    // decode left behind.
    FILE* file = nullptr;
    std::string path;
    auto found = m_partialFiles.find(id);
    if (header->partNumber == 1) {
        // A second first piece starts the message over: the file collected so far is deleted and
        // its entry dropped before a new one is made.
        if (found != m_partialFiles.end()) {
            std::remove(found->second.path.c_str());
            m_partialFiles.erase(found);
        }
        std::string base = id + ".txt";
        MakeSafeFilename(base);
        const std::string folder = m_sourceFolder.empty() ? outputDir.GetText() : m_sourceFolder;
        // An id of "abc" gives "~partial1-abc.txt", or "~partial2-abc.txt" when that name is
        // taken. The entry made afterwards expects piece 2 next.
        for (int n = 1; n < 100000 && !file; ++n) {
            char prefix[32];
            snprintf(prefix, sizeof prefix, "~partial%d-", n);
            path = PWTFile::JoinPath(folder.c_str(), (prefix + base).c_str());
            if (FileExists(path.c_str())) continue;
            file = fopen(path.c_str(), "wb");
        }
        if (file) m_partialFiles[id] = PartialCollection{path, 2};
    } else if (found != m_partialFiles.end() && found->second.next == header->partNumber) {
        path = found->second.path;
        file = fopen(path.c_str(), "ab");
        // The expected number advances only once the file is open. After pieces 1 and 2 it is 3,
        // so a piece 4 or a repeated piece 2 falls into the branch below and ends the collection.
        if (file) ++found->second.next;
    } else {
        // A piece out of order or without its first piece would join pieces that do not
        // belong together: the message is given up, and its parts are kept.
        ErrorLogPrintf("%T: DecodeMessagePartialBody(): Piece %d of message \"%s\" does not follow a piece of "
                       "this set.\n",
                       int(header->partNumber), id.c_str());
        if (found != m_partialFiles.end()) {
            std::remove(found->second.path.c_str());
            m_partialFiles.erase(found);
        }
        error = kDecodeDamaged;
        SkipBody(header, stream);
        return false;
    }
    if (!file) {
        error = kDecodePartialTempFailed;
        ErrorLogPrintf("DecodeMessagePartialBody(): Could not create temp file \"%s\" for output.\n", path.c_str());
        // The entry is looked up again because the earlier iterator is no longer valid if a
        // repeated first piece erased what it pointed to.
        auto open = m_partialFiles.find(id);
        if (open != m_partialFiles.end()) {
            std::remove(open->second.path.c_str());
            m_partialFiles.erase(open);
        }
        return false;
    }
    OutputFileBuf out;
    out.Attach(file);
    while (const char* line = ReadBodyLine(header, stream)) {
        out.Write(line, std::strlen(line));
        // A line longer than the line buffer arrives in pieces: only its end gets CR LF.
        if (m_lineEnded) out.Write("\r\n", 2);
    }
    if (!out.Close()) {
        ErrorLogPrintf("DecodeMessagePartialBody(): Writing \"%s\" failed; the parts are kept.\n", path.c_str());
        std::remove(path.c_str());
        m_partialFiles.erase(id);
        error = kDecodeWriteFailed;
        return false;
    }
    // False here means "no file yet", not a failure. The entry stays in the map for the next
    // article, and DecodeMimeArticle reports it if the set ends first. Piece 1 of 1 goes straight
    // on to decoding.
    if (header->partNumber != header->partTotal) return false;

    // The last piece: the collected message is decoded like any article file.
    m_partialFiles.erase(id);
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A copy is passed because DecodeMimeFile assigns its argument to outputDir; a pointer into
    // outputDir itself would be read while that string is being replaced.
    const std::string dest = outputDir.GetText();
    const bool decoded = DecodeMimeFile(name.c_str(), folder.c_str(), dest.c_str());
    // The pieces stay in their part files until the decode is clean, so the collected
    // copy is never the only one.
    std::remove(path.c_str());
    return decoded;
}

// Deletes the collecting files as well as their entries. An entry whose message is complete must
// be taken out of the map beforehand, as the last piece does above.
void MIMEDecoder::DropPartialCollections()
{
    for (const auto& collecting : m_partialFiles) std::remove(collecting.second.path.c_str());
    m_partialFiles.clear();
}
