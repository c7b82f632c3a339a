#pragma once
// What a loader of one of the program's own data files found. A bool cannot tell "there is
// no file yet" from "the file is there but locked": a caller that took the second for the
// first would start empty and save over the user's data. Only Absent means "start empty".
enum class DataFileStatus {
    Absent,     // no such file (or folder): start empty; saving creates it
    Read,       // read completely
    Unreadable, // the file exists but could not be opened or read (locked by another program,
                // access denied, out of memory): it stays untouched and nothing saves over it
    Damaged,    // foreign, newer or damaged content: moved aside under a free name; whatever
                // was read before the damage is kept and may be saved in its place
};

// The status of a file whose open failed with this system error code: Absent only for
// "file not found" and "path not found".
DataFileStatus StatusOfOpenError(unsigned long systemError);

// The status after a C library open (fopen) failed: looks at the path itself, since the C
// library's errno does not tell a sharing violation from a missing file reliably.
DataFileStatus StatusOfFailedOpen(const char* path);

// "absent", "read", "unreadable", "damaged": for log lines.
const char* DataFileStatusText(DataFileStatus status);
