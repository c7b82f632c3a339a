/*
 * Joins the numbered pieces of a split file (name.001, name.002 and so on) into one file. Decode
 * strips the extension from the piece it is given, LoadSet works out the number of pieces from a
 * small .000 header, an SFV list or the piece sizes, and Join creates the output and appends the
 * pieces in order. The steps share their results through members, so LoadSet has to run before
 * IsComplete, Join and DeletePieces. A failed join deletes its output, and pieces are removed only
 * after a join with nothing missing. The reason for a failure is kept in m_error.
 */
#include "decode/MasterSplitter.h"

#include "decode/DecodeServices.h"
#include "decode/DecodeStop.h"
#include "decode/DecodeLog.h"
#include "decode/PWTFile.h"
#include "foundation/CRC.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/Paths.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace {

// ErrorText uses the error code as the index, so the order here has to follow the codes. Two
// neighbouring entries carry the same text because they belong to different codes; removing one
// would shift all the texts behind it.
const char* const kErrorTexts[] = {
    "No error",
    "Failed to open output file.",
    "Failed to open a part file.",
    "Set is incomplete.",
    "Failed to load .000 file.",
    "Error in .000 file.  File may have been truncated.",
    "Error in .000 file.  Name length is invalid.",
    "Error in .000 file.  Number of parts not found.",
    "Error in .000 file.  Number of parts not found.",
    "Easy SFV Creator format detected but no SFV file found.",
    "Unable to allocate memory.",
    "Failed to write the output file.",
    "A piece does not match its CRC in the SFV file.",
    "The SFV file could not be read.",
};

// A piece is read with no sharing: one that another program still writes is not taken.
HANDLE OpenPieceForReading(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Each directory entry matching base + ".*" that may be a piece (no folder, no system
// file), with its piece number (0 when the extension has no leading digit).
struct PieceEntry {
    int32_t number;
    uint64_t size;
};

std::vector<PieceEntry> ListPieceEntries(const std::string& base)
{
    std::vector<PieceEntry> entries;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((base + ".*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return entries;
    do {
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM))
            continue;
        const int32_t number = ExtensionPieceNumber(fd.cFileName);
        if (number < 0)
            continue;
        // The size comes in two 32-bit halves. The high half must be widened before the shift: a
        // high half of 1 and a low half of 0 make 4294967296 bytes.
        entries.push_back({number, (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return entries;
}

// Size of a file, or -1 when it cannot be opened or measured.
int64_t FileSizeOf(const std::string& path)
{
    // The size is taken from the directory data without opening the file, so a piece that another
    // program holds still has a size here although OpenPieceForReading fails on it. Join allows
    // for that difference.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool WriteAll(HANDLE h, const void* bytes, DWORD count)
{
    // A join asked to stop fails like a full disk: the joined file goes, the pieces stay.
    if (DecodeStopRequested())
        return false;
    DWORD written = 0;
    // WriteFile can report success with fewer bytes written than asked, so the count is compared
    // too. A short write would leave a gap that no later step could see.
    return WriteFile(h, bytes, count, &written, nullptr) && written == count;
}

bool CreateOutput(const std::string& path, HANDLE& handle, DWORD disposition)
{
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

bool DefaultFileChooser(HWND owner, const char* startFolder, std::string& chosen)
{
    // The buffer has to start out empty because the dialog takes its contents as the file name to
    // show first. On cancel the caller's string is not touched.
    char path[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The filter is a list of text and pattern pairs with a NUL after each string. The NUL the
    // compiler adds to the literal supplies the second one that ends the list.
    ofn.lpstrFilter = "Split Files\0*.000;*.001\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrInitialDir = startFolder;
    ofn.lpstrTitle = "Choose a set to join";
    ofn.lpstrDefExt = "000";
    // OFN_NOCHANGEDIR keeps the dialog from leaving the process in the folder the user browsed to,
    // which would change what relative paths mean elsewhere.
    ofn.Flags = OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn))
        return false;
    chosen = path;
    return true;
}

MasterSplitter::FileChooser g_fileChooser = nullptr;

} // namespace

// Option 0 picks a free numbered name, 1 overwrites and 2 leaves an existing file alone. True does
// not promise an open file: with option 2 and an existing file the handle stays
// INVALID_HANDLE_VALUE, so callers must look at both. The name finally used comes back in outName.
bool WinCreateNumberedFile(const char* folder, const char* name, std::string& outName, HANDLE& handle,
                           int overwriteOption)
{
    handle = INVALID_HANDLE_VALUE;
    outName = name ? name : "";
    const std::string path = PWTFile::JoinPath(folder, outName.c_str());
    const bool exists = PathExists(path.c_str());
    bool created = false;
    switch (overwriteOption) {
    case 2:
        if (exists)
            return true;
        created = CreateOutput(path, handle, CREATE_ALWAYS);
        break;
    case 1:
        created = CreateOutput(path, handle, CREATE_ALWAYS);
        break;
    case 0:
        if (!exists) {
            created = CreateOutput(path, handle, CREATE_ALWAYS);
            break;
        }
        for (int n = 1; n < 1000000; ++n) {
            std::string candidate;
            char* full = MakeUniqueFileName(folder, name, n, candidate);
            if (!full)
                return false;
            outName = candidate;
            // Created only when new: a name taken meanwhile moves on to the next number.
            created = CreateOutput(full, handle, CREATE_NEW);
            free(full);
            if (created)
                break;
            // Only "already exists" moves on to the next number. Any other cause, such as a folder
            // that refuses writing, would fail for the later numbers as well, and the loop would
            // run through nearly a million names.
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                // The code is set again just before leaving the loop so that ErrorLogLastError
                // below reports the cause of the failed creation.
                SetLastError(error);
                break;
            }
        }
        break;
    default:
        return false;
    }
    if (!created)
        ErrorLogLastError("creating file", "WinCreateNumberedFile");
    return created;
}

MasterSplitter::MasterSplitter() {}

MasterSplitter::~MasterSplitter() { delete[] m_header; }

const char* MasterSplitter::ErrorText(uint32_t code)
{
    // Codes past the end of the table get a fixed text instead of an access outside the array.
    return code < sizeof kErrorTexts / sizeof kErrorTexts[0] ? kErrorTexts[code] : "Invalid Error Code";
}

// The chooser is shared by all joiners in the process. The previous one is returned so that a
// caller can put it back; null selects the built-in dialog.
MasterSplitter::FileChooser MasterSplitter::SetFileChooser(FileChooser chooser)
{
    FileChooser previous = g_fileChooser;
    g_fileChooser = chooser;
    return previous;
}

// This is the highest number, not a count: pieces 1, 2 and 9 give 9. A set with no pieces gives 0.
int32_t MasterSplitter::HighestPieceOnDisk() const
{
    int32_t highest = 0;
    for (const PieceEntry& e : ListPieceEntries(m_base))
        if (e.number > highest)
            highest = e.number;
    return highest;
}

// Works out the set from the sizes alone, for sets without a usable header. Pieces 1 to 3 of
// 5000000 bytes and a piece 4 of 1200000 give a count of 4. The smallest piece must also be the
// highest numbered and at least 1000 bytes shorter than the largest, so a set whose last piece is
// missing or just as large as the others is not accepted.
bool MasterSplitter::DetectFromPieces()
{
    std::set<int32_t> numbers;
    int32_t highest = 0;
    uint64_t largest = 0, smallest = 0;
    int32_t smallestNumber = 0;
    for (const PieceEntry& e : ListPieceEntries(m_base)) {
        // Something that is not a piece (numbered 0: an SFV list, a text beside the set)
        // takes no part, wherever the directory lists it.
        if (e.number == 0)
            continue;
        // A set of numbers is used so that two directory entries with the same piece number count
        // once towards the two pieces required.
        numbers.insert(e.number);
        if (e.number > highest)
            highest = e.number;
        if (e.size > largest)
            largest = e.size;
        // A number of 0 stands for "none seen yet", which works because entries numbered 0 were
        // passed over above. On equal sizes the entry listed first is kept.
        if (smallestNumber == 0 || e.size < smallest) {
            smallest = e.size;
            smallestNumber = e.number;
        }
    }
    // The last piece is the short one, and clearly shorter than the others.
    if (numbers.size() < 2 || smallestNumber != highest || largest < smallest + 1000)
        return false;
    // The set runs to its short last piece, also when pieces before it are missing.
    m_pieceCount = highest;
    m_highestPiece = highest;
    return true;
}

bool MasterSplitter::LoadSet()
{
    const size_t slash = m_base.find_last_of("\\/");
    m_setName = Paths::SanitizeFileName(m_base.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    m_outputPath = PWTFile::JoinPath(m_outputFolder.c_str(), m_setName.c_str());
    m_pieceCount = 0;
    m_highestPiece = 0;
    m_startsAtZero = false;
    // Taken before any source is tried, because the fallbacks below use it as the piece count and
    // Decode compares the final count with it.
    m_diskHighest = HighestPieceOnDisk();
    m_headerPath = m_base + ".000";

    const int64_t headerSize = FileSizeOf(m_headerPath);
    // A .000 file above the header limit is taken as the first piece of data. A smaller one is
    // read as a header further down.
    if (headerSize > int64_t(kMaxSplitHeaderBytes)) {
        // Numbered from ".000": the list beside the pieces tells how many there are.
        m_startsAtZero = true;
        FILE* sfv = fopen((m_base + ".SFV").c_str(), "rt");
        if (!sfv) {
            // The count is filled in from the disk although the load fails: Decode goes on after a
            // failed load when the caller does not insist on a known set.
            m_pieceCount = m_highestPiece = m_diskHighest;
            m_error = kSplitNoSfv;
            return false;
        }
        char line[1024];
        int32_t highest = 0;
        while (fgets(line, sizeof line, sfv)) {
            // The count is the highest piece number named in the list, so the order of its lines
            // does not matter and lines without a piece number do not raise it.
            const int32_t n = SfvLinePieceNumber(line);
            if (n > highest)
                highest = n;
        }
        fclose(sfv);
        m_pieceCount = m_highestPiece = highest;
        return true;
    }

    bool loaded = false;
    if (headerSize >= 0) {
        HANDLE h = CreateFileA(m_headerPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            // The size is asked again from the open handle because the file may have changed since
            // the first look. This value, not the earlier one, bounds the allocation and the read.
            if (GetFileSizeEx(h, &size) && size.QuadPart <= int64_t(kMaxSplitHeaderBytes)) {
                // The buffer of an earlier Decode on the same object is released first. The new
                // one has one extra byte for the NUL set after a complete read; a short read
                // counts as not loaded.
                delete[] m_header;
                m_header = new (std::nothrow) char[size_t(size.QuadPart) + 1];
                DWORD got = 0;
                if (m_header && ReadFile(h, m_header, DWORD(size.QuadPart), &got, nullptr) &&
                    got == DWORD(size.QuadPart)) {
                    m_header[got] = 0;
                    m_headerLength = got;
                    loaded = true;
                }
            }
            CloseHandle(h);
        }
    }
    if (!loaded) {
        if (DetectFromPieces())
            return true;
        m_pieceCount = m_highestPiece = m_diskHighest;
        m_error = kSplitCannotLoadHeader;
        return false;
    }
    int32_t count = 0;
    // A header that does not parse leaves its reason in m_error, but the piece sizes get a last
    // chance below. If they settle the count, the error is reset so that the join does not carry a
    // stale code.
    switch (ParseSplitHeader(reinterpret_cast<const uint8_t*>(m_header), m_headerLength, count)) {
    case kSplitHeaderParsed:
        m_pieceCount = count;
        return true;
    case kSplitHeaderIsEmpty:
        m_error = kSplitHeaderTruncated;
        break;
    case kSplitHeaderNameTooLong:
        m_error = kSplitHeaderBadNameLength;
        break;
    case kSplitHeaderCountMissing:
        m_error = kSplitHeaderNoCount;
        break;
    }
    if (DetectFromPieces()) {
        m_error = kSplitOk;
        return true;
    }
    return false;
}

bool MasterSplitter::IsComplete() const
{
    // A count beyond the pieces on disk names at least one piece that is not there; it
    // is not tried piece by piece (a damaged count could name billions).
    if (m_pieceCount < 1 || m_countBeyondDisk)
        return false;
    // Each piece is really opened, not just looked up, so one that another program is still
    // writing counts as missing and the set is not joined too early.
    for (int32_t n = m_pieceCount; n >= FirstPiece(); --n) {
        HANDLE h = OpenPieceForReading(SplitPieceName(m_base, n));
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
    }
    return true;
}

// The order matters: the base path and the set are worked out first, since the filter and history
// need the set's name and the completeness test needs its count. With manual or force the filter
// and history are not asked. A refusal by either returns false without setting an error of its
// own.
bool MasterSplitter::Decode(const char* piecePath, const char* outputFolder, const char* description,
                            bool ignoreIncomplete, bool requireSet, bool manual, bool force, bool fillMissing)
{
    // All results of an earlier call are reset here, so one object can join several sets in turn.
    m_error = kSplitOk;
    m_countBeyondDisk = false;
    m_force = force;
    m_manual = manual;
    m_description = description ? description : "";
    m_outputFolder = outputFolder ? outputFolder : "";
    m_outputName.clear();
    m_keepPieces = DecodeSettingInt("NoDelSplits", 0) != 0;

    m_base = piecePath ? piecePath : "";
    // A dot counts as the start of the extension only when no slash follows it.
    // "C:\sets\movie.001" becomes "C:\sets\movie", while "C:\my.sets\movie" is kept whole.
    const size_t dot = m_base.find_last_of('.');
    if (dot != std::string::npos && m_base.find_first_of("\\/", dot) == std::string::npos)
        m_base.erase(dot);

    if (!LoadSet() && requireSet)
        return false;
    // A header can name more pieces than the disk holds. The flag makes IsComplete fail at once
    // and makes Join treat the set as having gaps, so its pieces are not deleted.
    if (m_pieceCount > m_diskHighest) {
        m_countBeyondDisk = true;
        DECLOG("%T: MSF::Decode(): The set names %d pieces, the highest on disk is %d.\n", m_pieceCount, m_diskHighest);
    }

    if (!manual && !force) {
        if (m_filter.IsFiltered(m_setName.c_str())) {
            ErrorLogPrintf("%T MS: Filename '%s' filtered by header filter.\n", m_setName.c_str());
            return false;
        }
        if (DecodeHistoryFind(m_setName.c_str())) {
            ErrorLogPrintf("%T: MSF::Decode(): File %s found in history. Discarding.\n", m_setName.c_str());
            return false;
        }
    }
    if (!ignoreIncomplete && !IsComplete()) {
        m_error = kSplitIncomplete;
        return false;
    }
    return Join(fillMissing);
}

// There are three outcomes: false when the file could not be created, true with an open handle,
// and true with INVALID_HANDLE_VALUE when an existing file is left alone on purpose. Join tells
// the last two apart by the handle.
bool MasterSplitter::ProcessFilename(HANDLE& handle)
{
    m_outputName = m_setName;
    handle = INVALID_HANDLE_VALUE;
    if (m_manual) {
        if (PathExists(m_outputPath.c_str())) {
            const std::string text = "\"" + m_outputPath + "\" exists.\n\nOverwrite?";
            if (PWMessageBox(nullptr, text.c_str(), "File Exists", MB_YESNO | MB_ICONINFORMATION) != IDYES) {
                // Declining is not a failure. The code is reset because loading the set may have
                // left one, and UserJoin would then show an error to a user who had just said no.
                m_error = kSplitOk;
                return true;
            }
        }
        return WinCreateNumberedFile(m_outputFolder.c_str(), m_setName.c_str(), m_outputName, handle, 1);
    }
    // Force overrides the user's setting with 1, overwrite. Without it the setting decides, and
    // with option 0 m_outputName can come back with a number in it, so it may differ from
    // m_setName.
    const int option = m_force ? 1 : DecodeSettingInt("OverwriteOption", 0);
    DECLOG("CMS: Applying overwrite options.\n");
    if (option == 2 && g_DirChecker.FileExists(m_setName.c_str(), m_outputFolder.c_str())) {
        ErrorLogPrintf("%T: CMS::ProcessFilename(): File %s already exists\n", m_setName.c_str());
        return true;
    }
    return WinCreateNumberedFile(m_outputFolder.c_str(), m_setName.c_str(), m_outputName, handle, option);
}

namespace {

// Makes the key for the CRC map: "C:\sets\Movie.001" becomes "movie.001". Only A to Z are changed,
// and since both the listed names and the piece names pass through here, other bytes still match
// when they are identical.
std::string LowerName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

} // namespace

// True means the map can be relied on, which includes an empty map when there is no list at all.
// False means a list is there but could not be read, and Join then refuses to go on.
bool MasterSplitter::LoadSfvCrcs()
{
    m_sfvCrcs.clear();
    const std::string path = m_base + ".SFV";
    FILE* sfv = fopen(path.c_str(), "rb");
    if (!sfv) {
        // Only a list that is not there means there is nothing to check against; one that
        // another program holds (or that cannot be read) might name a damaged piece.
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // The cause has to be fetched straight after the failed call, before another system
            // call replaces it.
            const DWORD why = GetLastError();
            return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
        }
        return false;
    }
    char line[1024];
    std::string name;
    uint32_t crc = 0;
    // Lines that do not parse are passed over. When a name is listed twice, the later CRC replaces
    // the earlier one.
    while (fgets(line, sizeof line, sfv))
        if (ParseSfvLine(line, name, crc))
            m_sfvCrcs[LowerName(name)] = crc;
    // fgets returns null both at the end and on an error, so only ferror shows whether the list
    // was read whole. It has to be asked before the file is closed.
    const bool read = !ferror(sfv);
    fclose(sfv);
    return read;
}

// False means the list does not name the piece. Join then takes it unchecked; it does not count as
// damaged.
bool MasterSplitter::SfvCrcOf(int32_t piece, uint32_t& crc) const
{
    auto it = m_sfvCrcs.find(LowerName(SplitPieceName(m_base, piece)));
    if (it == m_sfvCrcs.end())
        return false;
    crc = it->second;
    return true;
}

// The added count holds the bytes written even when the piece fails halfway, so the caller knows
// how far the output grew. The CRC speaks for the whole piece only when the result is kSplitOk.
uint32_t MasterSplitter::AppendPiece(HANDLE output, int32_t piece, uint64_t& added, uint32_t& crc)
{
    added = 0;
    CRC sum;
    crc = sum.GetValue();
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(output, zero, nullptr, FILE_END))
        return kSplitWriteFailed;
    HANDLE in = OpenPieceForReading(SplitPieceName(m_base, piece));
    if (in == INVALID_HANDLE_VALUE)
        return kSplitCannotOpenPiece;
    uint8_t* buffer = nullptr;
    DWORD size = 0;
    // When memory is short, smaller buffers are tried, from 256 KB down to 64 KB, before the piece
    // is given up. The copy works the same with each size.
    for (DWORD want : {DWORD(262144), DWORD(131072), DWORD(65536)}) {
        buffer = new (std::nothrow) uint8_t[want];
        if (buffer) {
            size = want;
            break;
        }
    }
    if (!buffer) {
        CloseHandle(in);
        return kSplitNoMemory;
    }
    uint32_t result = kSplitOk;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, size, &got, nullptr)) {
            // A piece that cannot be read to its end is as good as missing.
            result = kSplitCannotOpenPiece;
            break;
        }
        // A successful read of 0 bytes is the end of the file, so an empty piece is a valid piece
        // that adds nothing.
        if (got == 0)
            break;
        if (!WriteAll(output, buffer, got)) {
            result = kSplitWriteFailed;
            break;
        }
        // The CRC is taken over the same bytes that were just written, which saves reading the
        // piece a second time.
        sum.Update(buffer, got);
        added += got;
    }
    crc = sum.GetValue();
    delete[] buffer;
    CloseHandle(in);
    return result;
}

bool MasterSplitter::Join(bool fillMissing)
{
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!ProcessFilename(out)) {
        m_error = kSplitCannotOpenOutput;
        return false;
    }
    // The existing file was left alone on purpose, so there is nothing to close or delete. The
    // result is false, but no error is set here.
    if (out == INVALID_HANDLE_VALUE)
        return false;
    const std::string outputPath = PWTFile::JoinPath(m_outputFolder.c_str(), m_outputName.c_str());

    // Pieces above the highest one on disk cannot be opened: the loop stops there and
    // the set counts as having missing pieces.
    const int32_t last = m_pieceCount < m_diskHighest ? m_pieceCount : m_diskHighest;
    bool missing = m_countBeyondDisk;
    bool appended = false;
    bool writeFailed = false;
    int32_t badPiece = -1;
    uint64_t lastSize = 0;
    static const uint8_t kZeros[1024] = {};
    // A piece whose decoder could not tell it was damaged is caught here, when the set
    // came with a list of its CRCs.
    if (!LoadSfvCrcs()) {
        ErrorLogPrintf("%T: MSF::Join(): the SFV file \"%s.SFV\" could not be read; \"%s\" not joined, the pieces "
                       "are kept.\n",
                       m_base.c_str(), outputPath.c_str());
        // The output exists from ProcessFilename on, so each failure after it must close and
        // delete it. The handle comes first: the file was opened without sharing and cannot be
        // deleted while it is open.
        CloseHandle(out);
        DeleteFileA(outputPath.c_str());
        m_error = kSplitCannotReadSfv;
        return false;
    }
    // The bytes of the pieces present: the zeros filled in for missing ones never exceed them.
    uint64_t presentBytes = 0;
    if (fillMissing) {
        // Each missing piece becomes as many zeros as the piece before it: with more
        // pieces missing than present, or after a large piece many gaps and as many small
        // pieces, the file would hold more zeros than data.
        int32_t present = 0, absent = 0;
        uint64_t plannedZeros = 0, previous = 0;
        for (int32_t n = FirstPiece(); n <= last; ++n) {
            const int64_t size = FileSizeOf(SplitPieceName(m_base, n));
            if (size >= 0) {
                ++present;
                presentBytes += uint64_t(size);
                if (size > 0)
                    previous = uint64_t(size);
            } else if (n <= m_highestPiece) {
                ++absent;
                if (n != FirstPiece())
                    plannedZeros += previous;
            }
        }
        // An example with m_highestPiece at 5: piece 1 holds 1000 bytes, 2 and 3 are missing, 4
        // and 5 hold 10 bytes each. Two absent against three present passes, but the gaps would
        // take 2000 zeros against 1020 bytes of data, so the join is refused before anything is
        // written.
        if (absent > present || plannedZeros > presentBytes) {
            ErrorLogPrintf("%T: MSF::Join(): %d pieces of \"%s\" are missing and %d present; filled with zeros (%s "
                           "bytes) the file would hold more zeros than data (%s bytes): not joined, the pieces are "
                           "kept.\n",
                           int(absent), m_base.c_str(), int(present), std::to_string(plannedZeros).c_str(),
                           std::to_string(presentBytes).c_str());
            CloseHandle(out);
            DeleteFileA(outputPath.c_str());
            m_error = kSplitIncomplete;
            return false;
        }
    }
    uint64_t zerosWritten = 0, dataWritten = 0;
    bool tooSparse = false;
    for (int32_t n = FirstPiece(); n <= last && !writeFailed; ++n) {
        uint64_t added = 0;
        uint32_t crc = 0;
        const uint32_t result = AppendPiece(out, n, added, crc);
        if (added > 0) {
            lastSize = added;
            appended = true;
            dataWritten += added;
        }
        if (result == kSplitWriteFailed) {
            writeFailed = true;
            break;
        }
        // The first mismatch is remembered and the loop goes on, since a write failure met later
        // takes precedence when the outcome is decided. A piece that failed to read is not
        // compared, as its CRC covers only part of it.
        uint32_t listed = 0;
        if (result == kSplitOk && badPiece < 0 && SfvCrcOf(n, listed) && listed != crc)
            badPiece = n;
        if (result == kSplitOk)
            continue;
        // The code stays set even if the join goes on to succeed with gaps, so it has meaning only
        // together with a false result.
        m_error = result;
        missing = true;
        // The first piece is never filled, as there is no earlier piece to take a size from. Later
        // gaps get the size of the last piece that added data, which keeps what follows near its
        // proper offset when the pieces are equally large.
        if (fillMissing && n != FirstPiece() && n <= m_highestPiece && lastSize != 0) {
            // A piece listed but unreadable is filled as well: the zeros stay within the
            // bytes the pieces hold.
            if (zerosWritten + lastSize > presentBytes) {
                tooSparse = true;
                break;
            }
            zerosWritten += lastSize;
            // Zeros go out in blocks of at most 1024 bytes: a gap of 2500 takes 1024, 1024 and
            // 452.
            for (uint64_t left = lastSize; left > 0 && !writeFailed;) {
                const DWORD chunk = DWORD(left < sizeof kZeros ? left : sizeof kZeros);
                writeFailed = !WriteAll(out, kZeros, chunk);
                left -= chunk;
            }
        }
    }
    // A failed close counts as a failed write. It also has to come before the deletions below,
    // which need the file closed.
    if (!CloseHandle(out))
        writeFailed = true;
    if (writeFailed) {
        // A joined file with a hole is worse than none: it goes, the pieces stay.
        ErrorLogPrintf("%T: MSF::Join(): Writing \"%s\" failed; the pieces are kept.\n", outputPath.c_str());
        DeleteFileA(outputPath.c_str());
        m_error = kSplitWriteFailed;
        return false;
    }
    // The check is repeated with the bytes actually read, because the earlier one trusted
    // directory sizes and a piece may have turned out unreadable. As many zeros as data is still
    // accepted.
    if (tooSparse || zerosWritten > dataWritten) {
        ErrorLogPrintf("%T: MSF::Join(): \"%s\" would hold more zeros than the %s bytes of its pieces that could be "
                       "read: not joined, the pieces are kept.\n",
                       outputPath.c_str(), std::to_string(dataWritten).c_str());
        DeleteFileA(outputPath.c_str());
        m_error = kSplitIncomplete;
        return false;
    }
    if (!appended) {
        // Nothing of the set was there: no empty file stands in its place.
        DeleteFileA(outputPath.c_str());
        return false;
    }
    if (badPiece >= 0) {
        // The joined file would carry the damage under its final name: it goes, and the
        // pieces stay for a repair or a new download of the bad one.
        ErrorLogPrintf("%T: MSF::Join(): \"%s\" does not match its CRC in the SFV file; \"%s\" not joined, the "
                       "pieces are kept.\n",
                       SplitPieceName(m_base, badPiece).c_str(), outputPath.c_str());
        DeleteFileA(outputPath.c_str());
        m_error = kSplitCrcMismatch;
        return false;
    }
    if (!m_description.empty() && DecodeSettingInt("SaveDescOption", 0) != 0)
        DecodeDescriptionLine(m_outputName.c_str(), m_description.c_str(), m_outputFolder.c_str());
    DECLOG("Flags: Manual %d, Missing %d, Force %d,\n", int(m_manual), int(missing), int(m_force));
    // The pieces are the only other copy of the data, so they go only when none was missing, the
    // user's setting does not keep them, and the join was neither forced nor started by hand.
    if (!m_keepPieces && !missing && !m_force && !m_manual) {
        DECLOG("Deleting split parts after successful decode of \"%s\".\n", m_base.c_str());
        DeletePieces();
    }
    // The callback comes last, when the output is closed and the pieces have been dealt with, so
    // it can use the finished file. It is not called for a join that failed.
    if (gDecodeDoneCallback)
        gDecodeDoneCallback(this, 0);
    return true;
}

void MasterSplitter::DeletePieces()
{
    const int32_t last = m_pieceCount < m_diskHighest ? m_pieceCount : m_diskHighest;
    // Starts at 0 whatever the set's first piece is, so a .000 header goes together with the
    // pieces. Numbers with no file are passed over.
    for (int32_t n = 0; n <= last; ++n) {
        const std::string path = SplitPieceName(m_base, n);
        if (!PathExists(path.c_str()))
            continue;
        // The shell expects a list of names ended by an empty one, hence two NULs after the path.
        // With just one it would read on past the buffer for another name.
        std::vector<char> from(path.begin(), path.end());
        from.push_back(0);
        from.push_back(0);
        SHFILEOPSTRUCTA op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.data();
        // FOF_ALLOWUNDO sends the pieces to the Recycle Bin where that is possible, and the other
        // flags keep the shell from showing dialogs during a decode.
        op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        const int rc = SHFileOperationA(&op);
        if (rc != 0) {
            // SHFileOperation returns its error instead of setting the last error, so the value is
            // put there for ErrorLogLastError to pick up. A piece that cannot be deleted is logged
            // and the rest are still tried.
            SetLastError(DWORD(rc));
            ErrorLogLastError("MS", "SHFileOperation");
        }
    }
}

bool MasterSplitter::UserJoin(HWND owner, const char* startFolder, std::string& outFolder)
{
    if (!startFolder)
        return false;
    std::string chosen;
    if (!(g_fileChooser ? g_fileChooser : DefaultFileChooser)(owner, startFolder, chosen))
        return false;
    PathParts parts(chosen.c_str());
    const std::string folder = parts.GetDrive() + parts.GetDir();
    // The folder is reported as soon as a file is chosen, also when the extension is then refused
    // or the join fails.
    outFolder = folder;
    if (!IsThreeDigitExtension(chosen.c_str())) {
        PWMessageBox(owner,
                     "The \"Join\" feature expects a filename with a 3-digit extension.  Maybe Doctor Partwell "
                     "(Alt-D) can decode this file.",
                     "Join", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // There are three answers: Yes fills gaps with zeros, No joins the pieces that are there, and
    // Cancel ends before anything is created.
    const int answer = PWMessageBox(owner,
                                    "Fill in any missing pieces with 0s?  This can sometimes improve playback of "
                                    "incomplete movies.",
                                    chosen.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    MasterSplitter joiner;
    // An incomplete or unrecognised set is accepted here, and the manual and force flags bypass
    // the filter and history and keep the pieces. The joined file is placed in the folder of the
    // chosen piece.
    const bool ok = joiner.Decode(chosen.c_str(), folder.c_str(), "", true, false, true, true, answer == IDYES);
    // False with code 0 means the user declined to overwrite an existing file, so no message
    // follows.
    if (!ok && joiner.GetErrorCode() != 0) {
        ErrorLogPrintf("%T: UserJoin(): Failed to join set \"%s\".  Error %d: %s.\n", chosen.c_str(),
                       int(joiner.GetErrorCode()), joiner.GetErrorText());
        char text[256];
        snprintf(text, sizeof text, "Join Error %d: %s.\n", int(joiner.GetErrorCode()), joiner.GetErrorText());
        PWMessageBox(owner, text, "Join Failed", MB_OK);
    }
    return ok;
}
