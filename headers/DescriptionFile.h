#pragma once
// "descript.ion": one line per decoded file in its folder, the file name (quoted when it
// holds a blank), a blank and the subject it came with, so the description stays beside
// the file for file managers and viewers that read it.

class CDescriptionFile {
public:
    virtual ~CDescriptionFile() = default;

    // Appends "name description" CR LF to the folder's "descript.ion", creating it hidden.
    // False when an argument is missing or empty, the name or the description holds a
    // line break, or the file cannot be opened (another writer holds it) or written.
    static bool AddLine(const char* fileName, const char* description, const char* folder);
};
