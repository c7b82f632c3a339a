/*
 * Appends one entry to a folder's description file: the arguments are checked first, then the line
 * is put together in memory and written behind what the file already holds.
 */
#include "headers/DescriptionFile.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/FileBuf.h"
#include "foundation/Paths.h"

bool CDescriptionFile::AddLine(const char* fileName, const char* description, const char* folder)
{
    if (fileName == nullptr || description == nullptr || folder == nullptr || *fileName == '\0' ||
        *description == '\0' || *folder == '\0')
        return false;
    // A line break would start a second, bogus entry.
    if (strpbrk(fileName, "\r\n") != nullptr || strpbrk(description, "\r\n") != nullptr)
        return false;
    char* path = JoinPathAlloc(folder, "descript.ion");
    if (path == nullptr)
        return false;
    // No sharing: a second decoder writing at the same moment fails instead of interleaving.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    free(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string line;
    const bool quote = strchr(fileName, ' ') != nullptr;
    if (quote)
        line += '"';
    line += fileName;
    if (quote)
        line += '"';
    line += ' ';
    line += description;
    line += "\r\n";
    // OPEN_ALWAYS leaves the file pointer at the start of an existing file; without the seek the
    // new line would overwrite the oldest entries.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    bool ok = SetFilePointerEx(file, zero, nullptr, FILE_END) != 0 &&
              WriteAllToHandle(file, line.data(), line.size());
    // CloseHandle stands before the && so that the handle is closed even when the write failed.
    ok = CloseHandle(file) != 0 && ok;
    return ok;
}
