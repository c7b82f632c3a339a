#pragma once
// An ordered list of search expressions kept in a text file, one per line (CR LF). The
// program's one such list is the twit filter, "twits.txt": rules that match posters
// whose articles the user never wants to see.
#include <cstddef>
#include <string>

#include "foundation/PWArray.h"
#include "headers/SearchString.h"

class SearchStringList {
public:
    SearchStringList() = default;
    virtual ~SearchStringList();
    SearchStringList(const SearchStringList&) = delete;
    SearchStringList& operator=(const SearchStringList&) = delete;

    // Deletes every expression.
    void Clear();
    // Compiles the text (errors and all) into a new expression at the end; its index.
    int Add(const char* text);
    // Prepares the text once and tests the expressions in order: true, with the index of
    // the first that matches (from 0), or false when none does.
    bool FindMatch(const char* text, int* index) const;

    std::string GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& path) { m_fileName = path; }
    int GetCount() const { return m_expressions.GetCount(); }
    const SearchString* GetAt(int index) const { return m_expressions.GetAt(index); }

    // Writes every expression's text as one CR LF line (through a temporary file that
    // then replaces the old one). False without a file name or when writing fails, and
    // while the last Load found the file there but could not read it.
    bool Save();
    // Clears the list and reads the file: every line that is not empty becomes an
    // expression. False without a file name or when the file cannot be read. A missing
    // file is an empty list that saving creates; a file that is there but cannot be read
    // (held open by another program, access denied) or holds a NUL byte is left alone: no
    // save replaces it until a later Load reads it.
    bool Load();
    // Clears the list and reads the lines of a text as Load reads the file's: lines end
    // with CR LF, a bare LF or a bare CR; a NUL ends the text.
    void LoadText(const char* data, size_t size);

    // The settings page: saves the list (so rules added since are in the file) and shows
    // it in the control, one CR LF line per rule, as the file holds it (also when the file
    // could not be written just now). False, with the control left alone, without a file
    // name or while the file could not be read.
    bool LoadIntoDlgItem(HWND dialog, int id);
    // Writes the control's text to the file byte for byte and reloads the list from it.
    // False, with the list unchanged, without a file name, while the file could not be
    // read (the control never showed it), or when the text cannot be held or the file
    // cannot be written.
    bool SaveFromDlgItem(HWND dialog, int id);

private:
    // Every expression's text as one CR LF line, as the file holds them.
    std::string Text() const;
    // Replaces the file with the bytes, through a temporary file beside it.
    bool WriteFileBytes(const char* bytes, size_t count);
    // True (and logged) while the file could not be read: nothing may replace it.
    bool RefuseUnreadFile(const char* operation) const;

    PWArray<SearchString*> m_expressions;
    std::string m_fileName;
    // The last Load found the file but could not read it: the list in memory is not the
    // file's, and saving it would destroy the user's rules.
    bool m_fileUnreadable = false;
};

// The twit filter: the program's one rule list, alive for the whole run. The main window
// names its file ("twits.txt" in the twits folder) and loads it at start, saves it at exit.
extern SearchStringList gTwitList;
