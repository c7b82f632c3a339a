// The tolerant UU decoder behind the part-set repair tool: no filter, history or
// overwrite rules; it makes a name when the data has none, goes past missing begin lines
// and missing parts, and may fill missing parts with zero bytes.
#include "decode/UUDecoder.h"

#include "decode/DecodeLog.h"
#include "decode/MasterSplitter.h"
#include "decode/PWTFile.h"
#include "decode/UULine.h"
#include "foundation/FileTime64.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char* const kPlace = "UUForceDecode()";

} // namespace

uint32_t UUDecoder::FindHighestPart(const char* partsFolder, const char* setName, int total)
{
    uint32_t highest = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(PWTFile::BuildSetWildcard(partsFolder, setName, total).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string name;
        int part = 0, t = 0;
        if (PWTFile::ParseName(fd.cFileName, nullptr, &name, &part, &t) && t == total &&
            strcasecmp(name.c_str(), setName) == 0 && part > 0 && uint32_t(part) > highest)
            highest = uint32_t(part);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return highest;
}

int32_t UUDecoder::ForceDecode(const char* setName, int total, const char* partsFolder, const char* outputFolder,
                               const char* preferredName, bool fillMissing)
{
    StartCall(setName, partsFolder, outputFolder, true);
    DECLOG("%T: ForceDecode(): Making sure \"%s\" exists.\n", m_destFolder.c_str());
    if (!MakeSureFolderExists(m_destFolder)) {
        ErrorLogLastError("Creating directory to store decoded file", kPlace);
        DECLOG("%T: ForceDecode(): Failed to create \"%s\".\n", m_destFolder.c_str());
        ErrorLogPrintf("%T: ForceDecode(): Failed to create \"%s\".\n", m_destFolder.c_str());
    }
    // The parts present: a loop up to the total an article claims could run two billion
    // times over missing files.
    uint64_t partFileBytes = 0;
    const std::vector<int> present = PWTFile::ListParts(partsFolder, setName, total, &partFileBytes);
    const int highest = present.empty() ? 0 : present.back();
    if (fillMissing && !present.empty()) {
        // Each missing part between two present ones becomes as many zeros as the part
        // before it: with more parts missing than present, the file would hold more zeros
        // than data (and a total of billions would fill the disk).
        const uint64_t span = uint64_t(highest) - uint64_t(present.front()) + 1;
        const uint64_t absent = span - present.size();
        if (absent > present.size()) {
            ErrorLogPrintf("%T: UUDForceDecode(): %s parts of \"%s\" are missing between the %s present; filled "
                           "with zeros the file would hold more zeros than data: nothing written, the parts are "
                           "kept.\n",
                           std::to_string(absent).c_str(), setName, std::to_string(present.size()).c_str());
            m_error = kDecodeDamaged;
            return -1;
        }
    }
    m_outputName.clear();
    m_nameBuffer[0] = 0;

    // The first part that opens; only part 1 is searched for a begin line. Parts are read
    // in binary mode, as in the multi-file decoders (positions stay exact).
    size_t next = 0;
    int part = 0;
    FILE* stream = nullptr;
    while (!stream && next < present.size()) {
        part = present[next++];
        stream = fopen(PWTFile::BuildPartFilePath(partsFolder, setName, part, total).c_str(), "rb");
    }
    if (!stream) {
        ErrorLog("Could not find any files in the set to decode.", kPlace);
        return -1;
    }
    if (part == 1 && !FindUUBegin(stream)) {
        ErrorLog("Could not find a valid 'begin' line in the first available part.  Continuing anyway.", kPlace);
        rewind(stream);
    }
    if (preferredName && *preferredName && strlen(preferredName) < 260)
        snprintf(m_nameBuffer, sizeof m_nameBuffer, "%s", preferredName);
    if (m_nameBuffer[0]) {
        // Whoever named it, the file stays inside the output folder.
        snprintf(m_nameBuffer, sizeof m_nameBuffer, "%s", MakeContainedName(m_nameBuffer).c_str());
    } else {
        ErrorLog("No valid destination filename provided and no filename found in first part.  Creating NO_NAMEnnn",
                 kPlace);
        for (int n = 1; n < 1000000; ++n) {
            snprintf(m_nameBuffer, sizeof m_nameBuffer, "NO_NAME%d", n);
            if (!FileExists(PWTFile::JoinPath(m_destFolder.c_str(), m_nameBuffer).c_str()))
                break;
        }
    }
    m_outputName = m_nameBuffer;
    if (!NextUULine(stream))
        ErrorLog("Could not find a valid uuencoded line in the first available part.  Continuing anyway.", kPlace);

    OutputFileBuf output;
    const std::string outputPath = GetOutputPath();
    if (!output.Open(outputPath.c_str())) {
        ErrorLog("Could not create file for UUdecode output. Quittting.", kPlace);
        fclose(stream);
        return -1;
    }

    bool writeFailed = false;
    auto timedWrite = [&](const uint8_t* bytes, size_t count, bool fill) {
        m_writeStart = FileTime64::Now().Get();
        const bool ok = fill ? output.WriteFill(count, 0) : output.Write(bytes, count);
        m_writeTotal += FileTime64::Now().Get() - m_writeStart;
        writeFailed = writeFailed || !ok;
    };
    uint64_t partBytes = 0;
    uint64_t lastSize = 0;
    uint64_t decodedBytes = 0;
    // Zeros stand in for a missing part at the size of the part before it, and parts differ
    // in size: the zeros are held against the bytes the part files hold (more than their
    // data), so no run of gaps after one large part writes more zeros than arrived.
    uint64_t zeros = 0;
    bool tooSparse = false;
    auto fillGap = [&]() {
        if (zeros + lastSize > partFileBytes) {
            tooSparse = true;
            return;
        }
        zeros += lastSize;
        timedWrite(nullptr, size_t(lastSize), true);
    };
    bool done = false;
    while (!done && !writeFailed && !tooSparse) {
        const bool read = ReadLineTimed(stream);
        if (read && IsUULine(m_line) && strncmp(m_line, "-- ", 3) != 0) {
            if (m_line[0] == '`') {
                done = true;
                continue;
            }
            const int32_t length = int32_t(strcspn(m_line, "\r\n"));
            const int32_t n = uudecodel(m_decodeBuffer, sizeof m_decodeBuffer, m_line, length);
            if (n > 0) {
                timedWrite(m_decodeBuffer, size_t(n), false);
                partBytes += uint64_t(n);
                decodedBytes += uint64_t(n);
            }
            continue;
        }
        // Any other line, or the end of the part, ends this part's data.
        lastSize = partBytes;
        if (next >= present.size())
            break;
        fclose(stream);
        stream = nullptr;
        while (!stream && next < present.size() && !writeFailed && !tooSparse) {
            const int following = present[next++];
            // Zeros stand in for a missing part only between parts that exist: for each
            // number skipped, and for a part present that cannot be opened.
            if (fillMissing && lastSize > 0)
                for (int gap = part + 1; gap < following && !writeFailed && !tooSparse; ++gap)
                    fillGap();
            part = following;
            partBytes = 0;
            stream = fopen(PWTFile::BuildPartFilePath(partsFolder, setName, part, total).c_str(), "rb");
            if (!stream && fillMissing && lastSize > 0 && part < highest && !tooSparse)
                fillGap();
        }
        if (!stream)
            break;
        SkipToBlankLine(stream);
        if (!NextUULine(stream)) {
            ErrorLog("%T UUForceDecode: Could not find a valid uuencoded line in the source file", kPlace);
            done = true;
        }
    }
    if (stream)
        fclose(stream);
    if (!output.Close() || writeFailed) {
        // A file with a hole where the disk filled up is no repair: it goes.
        DeleteFileA(outputPath.c_str());
        ErrorLogPrintf("%T: UUDForceDecode(): Writing \"%s\" failed.\n", outputPath.c_str());
        m_error = kDecodeWriteFailed;
        return -1;
    }
    if (tooSparse || zeros > decodedBytes) {
        DeleteFileA(outputPath.c_str());
        ErrorLogPrintf("%T: UUDForceDecode(): the missing parts of \"%s\" filled with zeros would outweigh the %s "
                       "bytes decoded: nothing written, the parts are kept.\n",
                       setName, std::to_string(decodedBytes).c_str());
        m_error = kDecodeDamaged;
        return -1;
    }
    if (decodedBytes == 0) {
        // Not one encoded line (an empty part, headers only): an empty file would pass
        // for a result and let the parts be deleted.
        DeleteFileA(outputPath.c_str());
        ErrorLogPrintf("%T: UUDForceDecode(): No encoded line in the set \"%s\"; nothing written.\n", setName);
        m_error = kDecodeNoUULine;
        return -1;
    }

    if (IsThreeDigitExtension(m_outputName.c_str())) {
        MasterSplitter joiner;
        if (!joiner.Decode(outputPath.c_str(), m_destFolder.c_str(), m_subject, true, false, false, true,
                           fillMissing) &&
            joiner.GetErrorCode() != 0)
            ErrorLogPrintf("%T: UUDForceDecode(): Error number %d \"%s\" when joining split set: %s.\n",
                           int(joiner.GetErrorCode()), joiner.GetErrorText(), outputPath.c_str());
    }
    return 0;
}
