// UU and Bomma part sets that may carry several files, each possibly running across
// several parts: the parts are read one after the other as one stream of lines.
#include "decode/UUDecoder.h"

#include "decode/BommaHeader.h"
#include "decode/DecodeLog.h"
#include "decode/DecodeServices.h"
#include "decode/PWTFile.h"
#include "decode/UULine.h"
#include "foundation/CRC.h"
#include "foundation/ByteSearch.h"
#include "foundation/FileTime64.h"
#include "foundation/StreamSeek.h"
#include "foundation/Log.h"

#include <windows.h>

#include <cstring>

namespace {

bool IsEndLine(const char* line) { return line[0] == '`' || strncmp(line, "end", 3) == 0; }

} // namespace

// What one call keeps across lines and parts besides the decoder's state field.
struct UUDecoder::MultiFile {
    const char* place = "";        // "UUDMultiPart" or "BommaDecode", for the logs
    OutputFileBuf output;
    bool completed = false;        // at least one file was completed
    bool stop = false;             // a write failed: nothing more is decoded
    // Bomma: the size the header announced, bytes of the file so far, the pending group.
    uint32_t size = 0;
    uint32_t written = 0;
    uint32_t fill = 0;
    uint8_t group[kBommaGroupChars] = {};
    // The header's CRC32 when it gave one, and the CRC of the bytes written so far.
    bool checkCrc = false;
    uint32_t expectedCrc = 0;
    CRC crc;
};

bool UUDecoder::WriteDecoded(MultiFile& mf, const uint8_t* bytes, size_t count)
{
    m_writeStart = FileTime64::Now().Get();
    if (mf.checkCrc)
        mf.crc.Update(bytes, count);
    const bool ok = mf.output.Write(bytes, count);
    m_writeTotal += FileTime64::Now().Get() - m_writeStart;
    if (!ok) {
        // A full disk: the file goes (the parts stay for another try) and nothing more
        // of the set is decoded.
        const std::string path = GetOutputPath();
        mf.output.Close();
        DeleteFileA(path.c_str());
        ErrorLogPrintf("%T: %s(): Writing \"%s\" failed; the parts are kept.\n", mf.place, path.c_str());
        m_error = kDecodeWriteFailed;
        mf.stop = true;
    }
    return ok;
}

void UUDecoder::CompleteFile(MultiFile& mf)
{
    // A good close puts the name into the history and hands the file on; a failed one
    // (a full disk) removes it, and nothing more of the set is decoded.
    if (FinishOutputFile(mf.output))
        mf.completed = true;
    else
        mf.stop = true;
}

void UUDecoder::KeepPartial(MultiFile& mf)
{
    // The data stopped before the file's end: what arrived stays, under a name that says
    // so, and the set is reported incomplete so that its parts are kept.
    const std::string path = GetOutputPath();
    const bool closed = mf.output.Close();
    if (closed && MoveToPartialName()) {
        ErrorLogPrintf("%T: %s(): \"%s\" is incomplete (its data ends early); kept as \"%s\".\n", mf.place,
                       path.c_str(), GetOutputPath().c_str());
    } else {
        DeleteFileA(path.c_str());
        ErrorLogPrintf("%T: %s(): \"%s\" is incomplete and could not be kept.\n", mf.place, path.c_str());
    }
    if (m_error == kDecodeOk)
        m_error = kDecodeDamaged;
}

bool UUDecoder::MoveToPartialName()
{
    const std::string path = GetOutputPath();
    // A file of the user's that already has the marked name stays as it is.
    for (int n = 0; n < 1000; ++n) {
        std::string name = m_outputName;
        if (n > 0)
            name += "(" + std::to_string(n) + ")";
        name += ".partial";
        const std::string target = PWTFile::JoinPath(m_destFolder.c_str(), name.c_str());
        if (MoveFileExA(path.c_str(), target.c_str(), 0)) {
            m_outputName = name;
            return true;
        }
        const DWORD why = GetLastError();
        if (why != ERROR_ALREADY_EXISTS && why != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

UUDecoder::UULinesEnd UUDecoder::DecodeUULines(FILE* stream, MultiFile& mf)
{
    // The lines are the ones fgets would give into the line buffer (at most its size less
    // one, through the LF), taken where they lie in large reads of the part, and the
    // decoded bytes reach the file in whole buffer-sized writes. The stream is then put
    // after the line that ended the data, which is left in the line buffer, as the
    // line-by-line reader leaves them.
    const size_t kLine = sizeof m_line - 1;
    const size_t kRead = size_t(1) << 20;
    const size_t kWrite = OutputFileBuf::kCapacity;
    const int64_t start = StreamTell64(stream);
    m_line[0] = 0;
    if (start < 0)
        return UULinesEnd::EndOfFile;
    if (m_readBuffer.size() < kRead)
        m_readBuffer.resize(kRead);
    m_writeBlock.resize(2 * kWrite + sizeof m_decodeBuffer);
    const char* in = reinterpret_cast<const char*>(m_readBuffer.data());
    uint8_t* out = m_writeBlock.data();
    size_t have = 0, pos = 0, used = 0;
    uint64_t consumed = 0;  // bytes of the part before in[0]
    bool eof = false;
    UULinesEnd end = UULinesEnd::EndOfFile;
    const char* line = nullptr;
    size_t length = 0;
    for (;;) {
        const size_t left = have - pos;
        const size_t scan = left < kLine ? left : kLine;
        line = in + pos;
        // The common line first: UU characters up to its LF or CR LF, found in one pass.
        size_t data = UUCharRun(line, scan);
        if (data < scan && line[data] == '\n') {
            length = data + 1;
        } else if (data + 1 < scan && line[data] == '\r' && line[data + 1] == '\n') {
            length = data + 2;
        } else {
            // Any other line, reading on when it is not all in the buffer.
            const char* lf = FindByte(line, scan, '\n');
            if (lf) {
                length = size_t(lf - line) + 1;
            } else if (left >= kLine || (eof && left > 0)) {
                length = scan;
            } else if (eof) {
                line = nullptr;
                break;
            } else {
                std::memmove(m_readBuffer.data(), in + pos, left);
                consumed += pos;
                have = left;
                pos = 0;
                m_readStart = FileTime64::Now().Get();
                const size_t got = DecodeReadPart(m_readBuffer.data() + have, kRead - have, stream);
                m_readTotal += FileTime64::Now().Get() - m_readStart;
                // A failed read is not the end of the part (the caller sees the stream's error).
                if (got == 0 && ferror(stream))
                    return UULinesEnd::ReadFailed;
                have += got;
                eof = got == 0;
                continue;
            }
            if (!IsUULineSpan(line, length, data))
                data = 0;
        }
        pos += length;
        if (line[0] == '`' || (length >= 3 && std::memcmp(line, "end", 3) == 0)) {
            end = UULinesEnd::EndLine;
            break;
        }
        if (!UURunIsLine(line, data) || (length >= 3 && std::memcmp(line, "-- ", 3) == 0)) {
            end = UULinesEnd::OtherLine;
            break;
        }
        used += size_t(uudecodel(out + used, int32_t(sizeof m_decodeBuffer), line, int32_t(data)));
        if (used >= kWrite) {
            const size_t whole = used - used % kWrite;
            if (!WriteDecoded(mf, out, whole))
                return UULinesEnd::WriteFailed;
            std::memmove(out, out + whole, used - whole);
            used -= whole;
        }
    }
    if (used && !WriteDecoded(mf, out, used))
        return UULinesEnd::WriteFailed;
    if (line) {
        std::memcpy(m_line, line, length);
        m_line[length] = 0;
    }
    StreamSeek64(stream, start + int64_t(consumed + pos), SEEK_SET);
    return end;
}

void UUDecoder::RunUUPart(FILE* stream, MultiFile& mf)
{
    while (!mf.stop) {
        if (m_state == 1) {
            if (!FindUUBegin(stream)) {
                if (!m_beginFound)
                    return;
                // A begin line that names nothing: its data is skipped, the set reported
                // damaged (its parts stay), and any later file still decoded.
                ErrorLogPrintf("%T: UUDMultiPart(): a begin line without a usable name in \"%s\".\n",
                               m_setName.c_str());
                if (m_error == kDecodeOk)
                    m_error = kDecodeBadBeginLine;
                m_state = 3;
                continue;
            }
            DECLOG("%T: UUDMultiPart: Found begin.\n");
            if (!ProcessFilename(mf.output, m_destFolder.c_str())) {
                DECLOG("%T: UUDMultiPart: Failed to process filename.\n");
                m_state = 3;
                continue;
            }
            DECLOG("%T: UUDMultiPart: Finding uuencoded line\n");
            m_state = 2;
            if (!NextUULine(stream)) {
                DECLOG("%T: UUDMultiPart: Failed to find uuencoded line.\n");
                return;
            }
            DECLOG("%T: UUDMultiPart: Found uuencoded line.\n");
        } else if (m_state == 2) {
            const UULinesEnd end = DecodeUULines(stream, mf);
            if (end == UULinesEnd::EndLine) {
                DECLOG("%T: UUDMultiPart: \"end\" found.\n");
                CompleteFile(mf);
                m_state = 1;
                continue;
            }
            // An empty line, a signature or anything else ends this part's data; the file
            // goes on in the next part.
            DECLOG("%T: UUDMultiPart: Reached end of file while decoding.\n");
            return;
        } else {
            if (!ReadLineTimed(stream))
                return;
            if (IsEndLine(m_line))
                m_state = 1;
        }
    }
}

void UUDecoder::RunBommaPart(FILE* stream, MultiFile& mf)
{
    while (!mf.stop) {
        if (m_state == 1) {
            std::string name;
            uint32_t crc = 0;
            if (!FindBommaBegin(stream, mf.size, name, crc)) {
                if (!m_beginFound)
                    return;
                ErrorLogPrintf("%T: BommaDecode(): a header without a usable file name in \"%s\".\n",
                               m_setName.c_str());
                if (m_error == kDecodeOk)
                    m_error = kDecodeBadBeginLine;
                m_state = 3;
                continue;
            }
            DECLOG("%T: BommaDecode: Found begin.\n");
            if (!ProcessFilename(mf.output, m_destFolder.c_str())) {
                DECLOG("%T: BommaDecode: Failed to process filename.\n");
                m_state = 3;
                continue;
            }
            DECLOG("%T: BommaDecode: Finding uuencoded line\n");
            mf.written = 0;
            mf.fill = 0;
            mf.crc = CRC();
            mf.checkCrc = m_bommaHasCrc;
            mf.expectedCrc = crc;
            m_state = 2;
            if (!NextPrintableLine(stream)) {
                DECLOG("%T: BommaDecode: Failed to find encoded line.\n");
                return;
            }
            DECLOG("%T: BommaDecode: Found encoded line.\n");
        } else if (m_state == 2) {
            if (!ReadLineTimed(stream)) {
                DECLOG("%T: BommaDecode: Reached end of file while decoding.\n");
                return;
            }
            const bool empty = m_line[0] == '\n' || m_line[0] == '\r' || m_line[0] == 0;
            if ((IsPrintableLine(m_line) || empty) && strncmp(m_line, "-- ", 3) != 0) {
                const uint32_t n = BommaDecodeLine(m_line, m_blockBuffer, mf.group, mf.fill, mf.written, mf.size);
                if (n > 0 && !WriteDecoded(mf, m_blockBuffer, n))
                    return;
                if (mf.written >= mf.size) {
                    if (mf.checkCrc && mf.crc.GetValue() != mf.expectedCrc) {
                        // Every byte came, but not the right ones: kept, marked, reported.
                        ErrorLogPrintf("%T: BommaDecode(): \"%s\" does not match the CRC32 of its header.\n",
                                       GetOutputPath().c_str());
                        KeepPartial(mf);
                    } else {
                        CompleteFile(mf);
                    }
                    m_state = 1;
                }
                continue;
            }
            DECLOG("%T: BommaDecode: Reached end of file while decoding.\n");
            return;
        } else {
            // No end line: a refused file takes the rest of the set with it.
            while (ReadLineTimed(stream)) {
            }
            return;
        }
    }
}

bool UUDecoder::MultiFileDecode(bool bomma, const char* setName, int total, const char* partsFolder,
                                const char* outputFolder, bool force)
{
    StartCall(setName, partsFolder, outputFolder, force);
    m_state = 1;
    MultiFile mf;
    mf.place = bomma ? "BommaDecode" : "UUDMultiPart";
    DECLOG(bomma ? "%T: BommaDecode()\n" : "%T: UUDMultiPart()\n");
    DECLOG("Folder\n");
    if (bomma)
        DECLOG("%T: BommaDecode(): Making sure \"%s\" exists.\n", m_destFolder.c_str());
    if (!MakeSureFolderExists(m_destFolder)) {
        ErrorLogLastError("Creating output folder", bomma ? "BommaDecode()" : "UUDMultiPart()");
        if (bomma) {
            DECLOG("%T: BommaDecode(): Failed to create \"%s\".\n", m_destFolder.c_str());
            ErrorLogPrintf("%T: BommaDecode(): Failed to create \"%s\".\n", m_destFolder.c_str());
        } else {
            DECLOG("%T: UUDMultiPart(): Failed to create \"%s\".\n", m_destFolder.c_str());
            ErrorLogPrintf("UUDMultiPart: Could not create \"%s\"\n", m_destFolder.c_str());
        }
        m_error = kDecodeNoOutputFolder;
        return false;
    }
    for (int part = 1; part <= total && !mf.stop; ++part) {
        std::string partName;
        if (!PWTFile::GetPartFileNameStr(partName, m_setName.c_str(), part, total)) {
            ErrorLogPrintf("%T: %s(): Failed to create part name.\n", mf.place);
            if (mf.output.IsOpen())
                KeepPartial(mf);
            m_error = kDecodeNoPartName;
            return false;
        }
        const std::string path = PWTFile::JoinPath(m_partsFolder.c_str(), partName.c_str());
        // Binary mode: the line searches step back to the line they found, and the C
        // library's positions in text mode go wrong on lines ended by LF alone (as UU
        // bodies often are). Every line test here takes CR as a line end.
        FILE* stream = fopen(path.c_str(), "rb");
        if (!stream) {
            ErrorLogPrintf("%T: Failed to open part %d of \"%s\"\n", part, path.c_str());
            if (mf.output.IsOpen())
                KeepPartial(mf);
            m_error = kDecodeCannotOpenPart;
            return false;
        }
        if (m_state != 1) {
            // A file (or a skip) runs on from the previous part: past this part's header
            // (its empty line may end in CR LF) to its first data line.
            SkipToBlankLine(stream);
            if (bomma)
                NextPrintableLine(stream);
            else
                NextUULine(stream);
        }
        if (bomma)
            RunBommaPart(stream, mf);
        else
            RunUUPart(stream, mf);
        if (bomma)
            DECLOG("%T: BommaDecode: Closing source.\n");
        // The line readers take a failed read for the part's end: the rest of the part was
        // never seen, so the set stops here as at a missing part.
        const bool readFailed = ferror(stream) != 0;
        fclose(stream);
        if (readFailed && !mf.stop) {
            ErrorLogPrintf("%T: %s(): Failed to read part %d of \"%s\"\n", mf.place, part, path.c_str());
            if (mf.output.IsOpen())
                KeepPartial(mf);
            m_error = kDecodeCannotOpenPart;
            return false;
        }
    }
    if (bomma)
        DECLOG("%T: BommaDecode: Closing output.\n");
    // A file still open when the parts run out never reached its end.
    if (mf.output.IsOpen())
        KeepPartial(mf);
    if (bomma)
        DECLOG("%T: BommaDecode: Returning %d.\n", int(mf.completed));
    return mf.completed;
}

bool UUDecoder::UUDMultiPart(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                             bool force)
{
    return MultiFileDecode(false, setName, total, partsFolder, outputFolder, force);
}

bool UUDecoder::BommaDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                            bool force)
{
    return MultiFileDecode(true, setName, total, partsFolder, outputFolder, force);
}

bool UUDecoder::FindBommaBegin(FILE* stream, uint32_t& size, std::string& name, uint32_t& crc)
{
    size = 0;
    crc = 0;
    name.clear();
    const bool ok = BeginLineCommon(stream, 2, nullptr, nullptr, &size);
    crc = m_bommaCrc;
    if (ok)
        name = m_nameBuffer;
    return ok;
}

bool UUDecoder::IsBommaEncoded(std::string& name, const char* partsFolder, const char* setName, int part, int total)
{
    FILE* f = fopen(PWTFile::BuildPartFilePath(partsFolder, setName, part, total).c_str(), "rb");
    if (!f)
        return false;
    uint32_t size = 0, crc = 0;
    const bool ok = FindBommaBegin(f, size, name, crc);
    fclose(f);
    return ok;
}
