#include "foundation/DataFileStatus.h"

#include <windows.h>

DataFileStatus StatusOfOpenError(unsigned long systemError)
{
    return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND ? DataFileStatus::Absent
                                                                                      : DataFileStatus::Unreadable;
}

DataFileStatus StatusOfFailedOpen(const char* path)
{
    if (!path || !*path)
        return DataFileStatus::Absent;
    // Asking for the attributes needs no access to the file and is not stopped by another
    // program holding it open, so it answers "is it there" even while the file is locked.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return DataFileStatus::Unreadable;
    return StatusOfOpenError(GetLastError());
}

const char* DataFileStatusText(DataFileStatus status)
{
    switch (status) {
    case DataFileStatus::Absent: return "absent";
    case DataFileStatus::Read: return "read";
    case DataFileStatus::Unreadable: return "unreadable";
    case DataFileStatus::Damaged: return "damaged";
    }
    return "?";
}
