#pragma once
// The MIME article decoder: decides whether a stored article (or each article of a part
// set) is MIME or a yEnc, UU or Bomma post that merely carries MIME headers, walks
// multipart bodies, collects message/partial pieces into one message, and writes every
// base64, quoted-printable or UU body that carries a file, under the output-naming rules
// (filter, history, overwrite option, numbered files, descript.ion).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/DecoderBase.h"
#include "decode/MimeStream.h"
#include "decode/NameChecks.h"
#include "decode/OutputFileBuf.h"
#include "foundation/FlexiString.h"
#include "headers/mime/MIMEHeader.h"
#include "headers/mime/SafeFilename.h"

class MIMEDecoder : public DecoderBase {
public:
    static const size_t kLineSize = 2048;

    MIMEDecoder();
    ~MIMEDecoder() override;
    MIMEDecoder(const MIMEDecoder&) = delete;
    MIMEDecoder& operator=(const MIMEDecoder&) = delete;

    std::string GetFilename() override { return outputName.GetText(); }
    std::string GetDestDir() override { return outputDir.GetText(); }
    // Output folder joined with the name of the last file written.
    void GetOutputPath(std::string& out) const;
    std::string GetOutputPath() const;

    // Part files 1 to total of a set, one article each. True when a file was written.
    bool DecodeMimeArticle(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                           bool ignoreHistory);
    // One article file in folder. Keeps error, userMessage and ignoreHistory as they are.
    bool DecodeMimeFile(const char* fileName, const char* folder, const char* outputFolder);
    // The decoder manager's format test: part 1 has a readable header block whose
    // transfer encoding is readable. name gets the attachment's safe name when there is one.
    bool IsMIMEEncoded(std::string& name, const char* partsFolder, const char* setName, int total);
    // Whether the article decoder gives an article with this header to the UU decoder:
    // text in 7bit (no MIME of its own), the Bomma encoding, or a poster agent that writes
    // yEnc under any MIME headers. After IsMIMEEncoded: the answer for part 1.
    static bool HandsOver(const MIMEHeader& header);
    // The same for the article file at path, whose body is also looked at: a text body in
    // 8bit or quoted-printable (as many posting tools label yEnc posts) whose data begins
    // a yEnc, UU or Bomma file is handed over too.
    static bool HandsOver(const MIMEHeader& header, const char* path);
    bool firstPartHandsOver = false;

    // Decision tree.
    bool DecodeMimeBody(MIMEHeader* header, MimeStream& stream);
    bool DecodeMultiPartBody(MIMEHeader* header, MimeStream& stream);
    bool DecodeMessageBody(MIMEHeader* header, MimeStream& stream);
    bool DecodeMessagePartialBody(MIMEHeader* header, MimeStream& stream);
    bool DecodeMultiMediaBody(MIMEHeader* header, MimeStream& stream);

    // Readers.
    static int PeekChar(MimeStream& stream) { return stream.Peek(); }
    // One header line with its continuation lines joined; the line buffer or a heap copy
    // (give it back with FreeLine); null at the end of the stream.
    char* ReadHeaderLine(MimeStream& stream);
    bool FreeLine(char* line);
    // One header block (the caller deletes it); null for an empty stream.
    MIMEHeader* ReadHeader(MimeStream& stream);
    // One body line without its LF; null at the end or at a delimiter of the header's
    // multipart or of any enclosing one (the stream then stands before that line).
    const char* ReadBodyLine(const MIMEHeader* header, MimeStream& stream);
    bool SkipToFirstPart(const MIMEHeader* multipart, MimeStream& stream);
    bool SkipBody(const MIMEHeader* header, MimeStream& stream);

    // Transfer decodings of one line (its LF dropped).
    static size_t QuotedPrintableDecodeLine(const char* line, uint8_t* out, size_t capacity);
    // The same over `length` characters of a line held in a larger buffer (no line end); a
    // NUL among them ends the line as its end does.
    static size_t QuotedPrintableDecodeSpan(const char* line, size_t length, uint8_t* out, size_t capacity);

    // Body decoders and output naming.
    bool ProcessFilename(OutputFileBuf& output, MIMEHeader* header);
    bool Base64DecodeBody(MIMEHeader* header, MimeStream& stream);
    bool QuotedPrintableDecodeBody(MIMEHeader* header, MimeStream& stream);
    bool UUDecodeBody(MIMEHeader* header, MimeStream& stream);
    bool FindBeginLine(MIMEHeader* header, MimeStream& stream);
    bool FindFirstUULine(MIMEHeader* header, MimeStream& stream);

    std::string userMessage;
    CFilenameChecker filenameChecker;
    bool ignoreHistory = false;
    uint32_t error = 0;
    CFlexiString<64> outputName;
    CFlexiString<64> outputDir;
    CFlexiString<64> candidateName;
    CFlexiString<128> outputPath;

private:
    enum class BodyKind { Base64, QuotedPrintable };
    bool DecodeNestedBody(MIMEHeader* header, MimeStream& stream);
    bool DecodeTextBody(MIMEHeader* header, MimeStream& stream, BodyKind kind);
    // Closes an output file: a failed write or close deletes it (error 17), and so does a
    // failed read of the article (error 3); a good close
    // records the name (flag bit 4), calls the end-of-decode callback and joins a split set.
    bool FinishBody(OutputFileBuf& output, const MimeStream& stream, MIMEHeader* header, const char* place);
    // True (with the error set and logged) when a read of the article failed.
    bool ReportReadFailure(const MimeStream& stream, const char* path);
    void JoinSplitPiece(MIMEHeader* header, const char* place);
    bool NameAllowed(const char* name, const char* filteredFormat, const char* historyFormat);
    bool MakeNonameName(MIMEHeader* header, bool filter);
    void ApplyOverwriteAndOpen(OutputFileBuf& output, MIMEHeader* header, int option, bool describeNumbered);
    void DropPartialCollections();
    void NoteOutputNotOpened();

    char m_line[kLineSize];
    char m_continuation[kLineSize];
    uint8_t m_base64Out[kLineSize];
    uint8_t m_uuOut[kLineSize];
    std::vector<uint8_t> m_block;  // decoded bytes of a body on their way to the file
    char* m_heapLine = nullptr;   // a joined header line that outgrew the line buffer
    size_t m_heapCapacity = 0;    // bytes m_heapLine holds
    std::string m_sourceFolder;   // where the article files of this decode are
    std::string m_folderMade;     // the output folder this decode made sure of ("" none yet)
    std::string m_historyName;    // the name the history learns after a good close ("" none)
    bool m_nonameCandidate = false;  // the begin line named no file
    bool m_lineEnded = false;        // the last body line read ended with its line end
    bool m_skippedOnPurpose = false; // a name was refused (filter, history, discard option)
    int m_depth = 0;                 // bodies being decoded inside one another
    // Files the first piece of a "number"/"total" set created in this decode, with the
    // name the history learns when the last piece is in: later pieces append only to these.
    std::map<std::string, std::string> m_piecesStarted;
    // message/partial: id to the collecting file of this decode and the piece number it
    // takes next.
    struct PartialCollection {
        std::string path;
        int32_t next = 0;
    };
    std::map<std::string, PartialCollection> m_partialFiles;
};
