/*
 * Works on the volumes of a RAR set from any one of them: it reads a volume's first and last
 * bytes, works out the set's other names and looks for them on disk, judges completeness, and
 * extracts through the UnRAR layer. Open leaves the header flags that the rest depends on:
 * MainFlags picks the naming scheme for GetBaseName, GetVolumeNumber and CountVolumes, and
 * EndFlags tells whether another volume follows. Volume numbers count from 0 in both schemes, so
 * "x.part1.rar" and "x.rar" are both volume 0. IsSetComplete and Extract each open the given
 * volume first, then list the folder when the set spans further volumes.
 */
#include "decode/RarFile.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <new>
#include <set>

#include "decode/DecodeLog.h"
#include "decode/DecodeStop.h"
#include "decode/RarFormat.h"
#include "decode/UUDecoder.h"
#include "decode/UnrarLayer.h"
#include "foundation/Paths.h"

namespace {

// Old naming runs from ".r00" to ".r99" and continues with ".s00", so both letters mark a volume.
bool IsVolumeLetter(char c) { return c == 'r' || c == 'R' || c == 's' || c == 'S'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the file name begins: after the last "\" or "/".
size_t NameStart(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? 0 : cut + 1;
}

// Keeps the trailing separator, so a file name can be appended directly: "C:\in\x.rar" gives
// "C:\in\", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) { return path.substr(0, NameStart(path)); }

// A read that meets the end of the file still returns true with got below count, so callers must
// check got before they parse the buffer.
bool ReadFrom(HANDLE file, uint64_t pos, uint8_t* out, size_t count, size_t& got)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    got = 0;
    if (!SetFilePointerEx(file, li, nullptr, FILE_BEGIN)) return false;
    DWORD n = 0;
    if (!ReadFile(file, out, static_cast<DWORD>(count), &n, nullptr)) return false;
    got = n;
    return true;
}

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return std::wstring();
    // With length -1 the count includes the terminating zero, which the final resize drops again:
    // "abc" gives 4 here and a string of 3. Empty text or a failed conversion gives an empty
    // string.
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Decimal digits of n, at least one: 0 gives 1 and 12 gives 2. MakeVolumeName pads part numbers
// with it when no width is known from disk.
int Digits(uint32_t n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

} // namespace

// Looks at the last three characters only, so "x.part1.rar" passes as ".rar". A longer name needs
// a dot before them, while a bare "r00" of exactly three characters is accepted. Null is no RAR
// name.
bool RarFile::IsRarName(const char* name)
{
    if (!name) return false;
    size_t len = strlen(name);
    if (len < 3) return false;
    const char* ext = name + len - 3;
    if (len > 3 && name[len - 4] != '.') return false;
    if (tolower(static_cast<unsigned char>(ext[0])) == 'r' && tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
        tolower(static_cast<unsigned char>(ext[2])) == 'r')
        return true;
    return IsVolumeLetter(ext[0]) && IsDigit(ext[1]) && IsDigit(ext[2]);
}

bool RarFile::HasRarSignature(const uint8_t* bytes, size_t count)
{
    // RAR5 volumes carry a signature of their own, one byte longer.
    if (!bytes || count < 7) return false;
    // The length is tested again before the second comparison because seven bytes are enough for
    // the first but not for this one.
    return memcmp(bytes, kRar4Marker, 7) == 0 || (count >= 8 && memcmp(bytes, kRar5Signature, 8) == 0);
}

// True only when both the head and the end of the volume could be parsed. The flags are cleared
// first, so a failed open never shows those of an earlier volume, though MainFlags may already be
// set when only the end is missing. IsFirstVolume relies on the Path and MainFlags stored here.
bool RarFile::Open(const char* path)
{
    Path = path ? path : "";
    MainFlags = 0;
    EndFlags = 0;
    // Sharing for reading only makes the open fail while another handle has the volume open for
    // writing, so a file still being written does not count as readable.
    HANDLE file = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t head[64];
    size_t got = 0;
    RarVolumeHead vh;
    LARGE_INTEGER size;
    bool ok = ReadFrom(file, 0, head, sizeof head, got) && got >= 14 &&
              ParseRarVolumeHead(head, got, IsPartNRarName(Path), vh) && GetFileSizeEx(file, &size);
    if (ok) {
        MainFlags = vh.mainFlags;
        // The last 1024 bytes; a shorter volume from where its first 14 bytes end.
        uint64_t total = static_cast<uint64_t>(size.QuadPart);
        uint64_t start = total >= 1024 ? total - 1024 : 14;
        uint8_t tail[1024];
        size_t n = 0;
        // A file of 14 bytes or fewer has nothing after its head and fails here, which also keeps
        // the subtraction from wrapping around.
        ok = total > start && ReadFrom(file, start, tail, static_cast<size_t>(total - start), n) && n >= 7;
        size_t offset = 0, length = 0;
        uint32_t flags = 0;
        if (ok) {
            ok = vh.version == 5 ? FindRar5End(tail, n, offset, length, flags) : FindRar4EndLoose(tail, n, offset, flags);
        }
        if (ok) EndFlags = flags;
    }
    CloseHandle(file);
    return ok;
}

// The header flag decides when it is set; otherwise the number in the file name does. A name that
// carries no volume number counts as a first volume, so such an archive is treated as standing
// alone.
bool RarFile::IsFirstVolume() const
{
    if (MainFlags & kRarMainFirstVolume) return true;
    uint32_t number = 0;
    if (!GetVolumeNumber(Path.substr(NameStart(Path)), (MainFlags & kRarMainNewNaming) != 0, number)) return true;
    return number == 0;
}

// Cuts the volume suffix but keeps the folder: "C:\in\x.part03.rar" becomes "C:\in\x" in the new
// scheme, and "C:\in\x.r00" becomes the same in the old one. Dots inside the folder part do not
// count, and on failure base is left untouched.
bool RarFile::GetBaseName(const std::string& path, bool newScheme, std::string& base)
{
    size_t start = NameStart(path);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start || dot == start) return false;
    if (newScheme) {
        size_t second = dot > start ? path.rfind('.', dot - 1) : std::string::npos;
        if (second == std::string::npos || second < start) return false;
        dot = second;
    }
    base = path.substr(0, dot);
    return true;
}

// Gives the zero-based volume number of a name and leaves number alone on failure. New naming:
// "x.part03.rar" has the digits "03" before its last dot and gives 2. Old naming: ".rar" gives 0,
// ".r00" 1, ".r99" 100 and ".s00" 101, one unbroken sequence that CountVolumes can test for gaps.
bool RarFile::GetVolumeNumber(const std::string& name, bool newScheme, uint32_t& number)
{
    size_t dot = name.rfind('.');
    if (newScheme) {
        if (name.size() < 10 || dot == std::string::npos || dot == 0) return false;
        size_t d = dot;
        while (d > 0 && IsDigit(name[d - 1])) --d;
        // Nine digits at most: part numbers never come near, and nothing can overflow.
        if (d == dot || dot - d > 9) return false;
        uint32_t p = static_cast<uint32_t>(strtoul(name.substr(d, dot - d).c_str(), nullptr, 10));
        // Part numbers start at 1; a zero would wrap around to a huge volume number in the
        // subtraction.
        if (p == 0) return false;
        number = p - 1;
        return true;
    }
    if (dot == std::string::npos || name.size() - dot != 4) return false;
    const char* ext = name.c_str() + dot + 1;
    if (tolower(static_cast<unsigned char>(ext[0])) == 'r' && tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
        tolower(static_cast<unsigned char>(ext[2])) == 'r') {
        number = 0;
        return true;
    }
    if (!IsDigit(ext[1]) || !IsDigit(ext[2])) return false;
    uint32_t value = static_cast<uint32_t>((ext[1] - '0') * 10 + (ext[2] - '0'));
    if (ext[0] == 's' || ext[0] == 'S') {
        number = value + 101;
        return true;
    }
    if (ext[0] == 'r' || ext[0] == 'R') {
        number = value + 1;
        return true;
    }
    return false;
}

// The inverse of GetVolumeNumber for a base that still includes its folder. In new naming, number
// 2 with highest 11 and width 0 is padded to the two digits of 12 and gives ".part03.rar".
std::string RarFile::MakeVolumeName(const std::string& base, uint32_t number, uint32_t highest, bool newScheme,
                                    int width)
{
    char tail[32];
    if (newScheme) {
        int w = width > 0 ? width : Digits(highest + 1);
        // Nine digits is also the most GetVolumeNumber reads back, and it keeps the suffix well
        // within the buffer.
        if (w > 9) w = 9;
        snprintf(tail, sizeof tail, ".part%0*u.rar", w, number + 1);
    } else if (number == 0) {
        snprintf(tail, sizeof tail, ".rar");
    } else if (number <= 100) {
        snprintf(tail, sizeof tail, ".r%02u", number - 1);
    } else {
        // Each further hundred moves on one letter: 150 gives 49 / 100 = 0, hence 's', and 49 as
        // the rest, so ".s49".
        snprintf(tail, sizeof tail, ".%c%02u", static_cast<char>('s' + (number - 101) / 100), (number - 101) % 100);
    }
    return base + tail;
}

// Lists the files of the set that path belongs to. count is the number of different volumes and
// highest the largest zero-based number, so the set has no gap exactly when count equals highest +
// 1. True only means that the pattern matched something: count can still be 0 if none of the
// matches was a volume.
bool RarFile::CountVolumes(const std::string& path, bool newScheme, uint32_t& count, uint32_t& highest,
                           RarVolumesFound* found)
{
    count = 0;
    highest = 0;
    if (found) *found = RarVolumesFound();
    std::string base;
    GetBaseName(path, newScheme, base);
    // The old-scheme pattern also matches unrelated files such as "x.nfo"; the name tests in the
    // loop drop them.
    std::string pattern = base + (newScheme ? ".part*.rar" : ".???");
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return false;
    // The search returns bare file names, so the folder is put back in front of those handed to
    // the caller.
    std::string folder = FolderOf(base);
    // Volumes, not files: "x.part1.rar" and "x.part01.rar" are one volume, and counting
    // both would hide a missing one.
    std::set<uint32_t> numbers;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        uint32_t number = 0;
        std::string name = fd.cFileName;
        if (!IsRarName(name.c_str()) || !GetVolumeNumber(name, newScheme, number)) continue;
        numbers.insert(number);
        if (found && number == 0 && found->firstName.empty()) found->firstName = folder + name;
        // Greater or equal, not just greater: highest starts at 0, and a set holding only volume 0
        // must still have its name and width recorded.
        if (number >= highest) {
            highest = number;
            if (found) {
                found->highestName = folder + name;
                if (newScheme) {
                    size_t dot = name.rfind('.');
                    size_t d = dot;
                    while (d > 0 && IsDigit(name[d - 1])) --d;
                    found->width = static_cast<int>(dot - d);
                }
            }
        }
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    count = static_cast<uint32_t>(numbers.size());
    return true;
}

// Decides in steps: a lone volume by its own flags, a set first by gaps in its numbers and then by
// the end of its highest volume. Any volume that cannot be opened or parsed makes the answer
// false.
bool RarFile::IsSetComplete(const char* path)
{
    // A file that is no RAR volume has no others to wait for, so it counts as complete.
    if (!IsRarName(path)) return true;
    RarFile rar;
    if (!rar.Open(path)) return false;
    if (rar.IsFirstVolume() && !(rar.EndFlags & kRarEndNextVolume)) return true;
    bool newScheme = (rar.MainFlags & kRarMainNewNaming) != 0;
    std::string base;
    if (!GetBaseName(path, newScheme, base)) return false;
    uint32_t count = 0, highest = 0;
    RarVolumesFound found;
    if (!CountVolumes(path, newScheme, count, highest, &found)) return false;
    // With parts 1, 2 and 4 on disk the numbers are 0, 1 and 3: count is 3 but highest + 1 is 4,
    // so a volume is missing.
    if (count < highest + 1) return false;
    // The last volume by the name it has on disk: a set numbered part0001 is complete too.
    std::string last = !found.highestName.empty() ? found.highestName
                                                  : MakeVolumeName(base, highest, highest, newScheme, found.width);
    RarFile tail;
    if (!tail.Open(last.c_str())) return false;
    // Numbers without a gap do not prove that the end has arrived: with parts 1 to 3 of 4 present,
    // only the flag in part 3 tells that another follows.
    return !(tail.EndFlags & kRarEndNextVolume);
}

int RarFile::Callback(unsigned message, intptr_t, intptr_t, intptr_t p2)
{
    switch (message) {
    case UCM_CHANGEVOLUME:
        // RAR_VOL_ASK means the next volume was not found, and -1 gives up instead of having the
        // layer try again. The other value only announces a volume that was opened, so it goes on.
        return p2 == RAR_VOL_ASK ? -1 : 0;
    case UCM_PROCESSDATA:
        return 0;
    case UCM_NEEDPASSWORD:
        return -1;  // protected archives are not extracted
    default:
        return 0;
    }
}

void RarFile::MarkFailedFolder(const std::string& folder, uint32_t options)
{
    // Without a folder of the set's own, the destination may hold other files and must be neither
    // removed nor renamed.
    if (options & kRarIntoDestFolder) return;
    // Trailing separators have to go first, or the name part would be empty: "C:\out\x\" must
    // become "C:\out\!error_x".
    std::string path = folder;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    DWORD attr = GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (Paths::IsFolderEmpty(path.c_str())) {
        RemoveDirectoryA(path.c_str());
        return;
    }
    size_t start = NameStart(path);
    std::string marked = path.substr(0, start) + "!error_" + path.substr(start);
    // If the marked name is already taken, for instance by an earlier failure, the folder keeps
    // its present name.
    if (GetFileAttributesA(marked.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    if (!MoveFileA(path.c_str(), marked.c_str()))
        DECLOG("%T: RarFile::MarkFailedFolder: cannot rename \"%s\"\n", path.c_str());
}

// Checks the name, finds the first volume, prepares the folder, then walks the archive's headers,
// deciding for each entry whether to extract or skip it. The result is both returned and stored in
// the request. Skipped entries are no failure, so a run can succeed with FilesExtracted still at
// 0.
bool RarFile::Extract(RarExtractRequest& request)
{
    if (!IsRarName(request.Archive.c_str())) {
        request.ErrorText = "Invalid filename.";
        request.Succeeded = false;
        return false;
    }
    RarFile rar;
    if (!rar.Open(request.Archive.c_str())) {
        request.ErrorText = "Unable to parse filename.";
        request.Succeeded = false;
        return false;
    }
    bool newScheme = (rar.MainFlags & kRarMainNewNaming) != 0;
    std::string base;
    if (!GetBaseName(request.Archive, newScheme, base)) {
        request.ErrorText = "Unable to extract base name from rar filename.";
        request.Succeeded = false;
        return false;
    }
    std::string first = request.Archive;
    // Extraction has to begin with volume 0, whichever volume the request names. When that is not
    // on disk, its name is built in the style of the others: with "x.part12.rar" as the highest,
    // width 2 gives "x.part01.rar", and the open below then reports the failure.
    if (!rar.IsFirstVolume()) {
        // The first volume by the name it has on disk, whatever width its number has.
        uint32_t count = 0, highest = 0;
        RarVolumesFound found;
        CountVolumes(request.Archive, newScheme, count, highest, &found);
        first = !found.firstName.empty() ? found.firstName : MakeVolumeName(base, 0, highest, newScheme, found.width);
    }
    std::string folder = request.DestFolder;
    if (!(request.Options & kRarIntoDestFolder)) {
        // The set's own folder is named after the base without its path, so every volume of a set
        // leads to the same one: "x.part03.rar" extracts into "x" below the destination.
        folder = Paths::AppendPath(request.DestFolder, Paths::SanitizeFileName(base.substr(NameStart(base)).c_str()));
        MakeSureFolderExists(folder);
    }

    // The layer takes both names as plain character buffers.
    char* archiveName = new (std::nothrow) char[first.size() + 1];
    if (!archiveName) {
        request.ErrorText = "Failed to allocate filename memory.";
        return false;
    }
    memcpy(archiveName, first.c_str(), first.size() + 1);
    char* folderName = new (std::nothrow) char[folder.size() + 1];
    if (!folderName) {
        delete[] archiveName;
        request.ErrorText = "Failed to allocate folder memory.";
        return false;
    }
    memcpy(folderName, folder.c_str(), folder.size() + 1);

    RAROpenArchiveDataEx open;
    open.ArcName = archiveName;
    open.OpenMode = RAR_OM_EXTRACT;
    // The comment buffer is optional: if it cannot be allocated, a size of 0 is passed and the
    // archive is opened without it.
    char* comment = new (std::nothrow) char[16384];
    open.CmtBuf = comment;
    open.CmtBufSize = comment ? 16384 : 0;
    RARHANDLE handle = RAROpenArchiveEx(&open);
    if (!handle || open.OpenResult != ERAR_SUCCESS) {
        if (handle) RARCloseArchive(handle);
        delete[] comment;
        delete[] archiveName;
        delete[] folderName;
        // The set's folder was prepared before the open, so it is removed again here if it is
        // empty.
        MarkFailedFolder(folder, request.Options);
        return false;
    }
    RARSetCallback(handle, request.VolumeCallback ? request.VolumeCallback : &RarFile::Callback, 0);
    // Taken as a success until something below says otherwise; every later failure has to clear
    // it.
    request.Succeeded = true;
    std::wstring folderW = Widen(folder);
    if (!folderW.empty() && folderW.back() != L'\\' && folderW.back() != L'/') folderW += L'\\';

    // If this allocation fails, the loop is not entered and readResult carries the error to the
    // checks after it.
    RARHeaderData* header = new (std::nothrow) RARHeaderData;
    int readResult = header ? ERAR_SUCCESS : ERAR_NO_MEMORY;
    // Each header read must be followed by RARProcessFile, even for a skipped entry, because that
    // call moves the archive on to the next header. A break inside the loop leaves readResult at
    // ERAR_SUCCESS, so the checks after the loop do not overwrite the reason stored there.
    while (header && (readResult = RARReadHeader(handle, header)) == ERAR_SUCCESS) {
        if (DecodeStopRequested()) {
            // The program is closing: what is extracted stays, the rest waits for a new run.
            request.Succeeded = false;
            request.ErrorText = "Stopped";
            break;
        }
        // Counted before any decision, so links, refused entries and files that exist already are
        // included.
        ++request.FilesSeen;
        int32_t decision = 1;
        if (request.FileCallback) decision = request.FileCallback(0, request.CallbackData, header->FileName, folderName);
        if (decision == -1) {
            request.Succeeded = false;
            request.ErrorText = "Canceled";
            break;
        }
        if (decision != 0 && (header->Flags & RHDF_LINK)) {
            // Links could point anywhere, and the layer never makes one: the rest of the
            // set is extracted without them.
            DECLOG("%T: RarFile::Extract: link \"%s\" not extracted\n", header->FileName);
            decision = 0;
        }
        // Runs after the callback and can only turn an extraction into a skip: without
        // kRarOverwrite, a file that exists is kept even if the callback asked for it.
        if (decision != 0 && !(request.Options & kRarOverwrite)) {
            // The name the layer would write, not the name as stored.
            std::wstring cleaned;
            if (RarCleanEntryName(header->FileNameW, cleaned)) {
                if (GetFileAttributesW((folderW + cleaned).c_str()) != INVALID_FILE_ATTRIBUTES) {
                    decision = 0;
                } else {
                    // Only "not found" means the name is free: a file that is there but
                    // cannot be queried (access denied, a network error) would otherwise be
                    // replaced by the move into place, so it is kept like an existing one.
                    DWORD err = GetLastError();
                    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
                        DECLOG("%T: RarFile::Extract: \"%s\" could not be checked (error %d), kept\n",
                               header->FileName, static_cast<int>(err));
                        decision = 0;
                    }
                }
            }
        }
        int r = RARProcessFile(handle, decision != 0 ? RAR_EXTRACT : RAR_SKIP, folderName, nullptr);
        if (r != ERAR_SUCCESS) {
            request.Succeeded = false;
            request.ErrorText = "Error #" + std::to_string(r) + " from unrar.dll for \"" + header->FileName + "\"";
            break;
        }
        if (decision != 0) ++request.FilesExtracted;
    }
    // ERAR_END_ARCHIVE is the normal way out of the loop and leaves the result as it is.
    if (readResult == ERAR_BAD_DATA) {
        request.Succeeded = false;
        request.ErrorText = "File header broken.";
    } else if (readResult != ERAR_SUCCESS && readResult != ERAR_END_ARCHIVE) {
        // A missing volume or an unreadable one ends the headers too: that is no success.
        request.Succeeded = false;
        request.ErrorText = "Error #" + std::to_string(readResult) + " from unrar.dll";
    }
    delete header;
    RARCloseArchive(handle);
    delete[] comment;
    delete[] archiveName;
    delete[] folderName;
    // A stop or a cancel ends here too, so files extracted before it are kept under the "!error_"
    // name when the set has its own folder.
    if (!request.Succeeded) MarkFailedFolder(folder, request.Options);
    return request.Succeeded;
}
