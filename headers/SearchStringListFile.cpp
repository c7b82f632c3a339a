// The Win32 side of search-string lists: whole-file replacement and the settings page's
// edit control.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "foundation/DataFileStatus.h"
#include "foundation/FileBuf.h"
#include "foundation/Log.h"
#include "headers/SearchStringList.h"

bool SearchStringList::WriteFileBytes(const char* bytes, size_t count)
{
    if (m_fileName.empty())
        return false;
    // A crash or a full disk halfway must not leave the user's rules cut short: the old
    // file is replaced only by a complete new one.
    std::string temp = m_fileName + ".tmp";
    FileBuf file;
    if (!file.Create(temp.c_str(), 0, CREATE_ALWAYS))
        return false;
    bool ok = count == 0 || file.Write(bytes, count);
    ok = file.Close() && ok;
    if (ok)
        ok = MoveFileExA(temp.c_str(), m_fileName.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileA(temp.c_str());
    return ok;
}

bool SearchStringList::LoadIntoDlgItem(HWND dialog, int id)
{
    // Unless the file could not be read at the last Load, the list in memory is the file's
    // with the rules added since, so the control shows the list itself: a file held open
    // for a moment by another program must not leave the control empty, for OK would then
    // write the empty text over every rule.
    if (m_fileName.empty() || RefuseUnreadFile("LoadIntoDlgItem"))
        return false;
    if (!Save())
        ErrorLogPrintf("%T SearchStringList::LoadIntoDlgItem: \"%s\" could not be written; the list is shown "
                       "from memory\n",
                       m_fileName.c_str());
    const std::string text = Text();
    SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

bool SearchStringList::SaveFromDlgItem(HWND dialog, int id)
{
    if (m_fileName.empty() || RefuseUnreadFile("SaveFromDlgItem"))
        return false;
    LRESULT length = SendDlgItemMessageA(dialog, id, WM_GETTEXTLENGTH, 0, 0);
    if (length < 0)
        length = 0;
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (text == nullptr)
        return false;
    text[0] = '\0';
    LRESULT got = SendDlgItemMessageA(dialog, id, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                      reinterpret_cast<LPARAM>(text));
    if (got < 0)
        got = 0;
    bool ok = WriteFileBytes(text, static_cast<size_t>(got));
    delete[] text;
    if (!ok)
        return false;
    return Load();
}

bool SearchStringList::Load()
{
    Clear();
    m_fileUnreadable = false;
    if (m_fileName.empty())
        return false;
    FileBuf file;
    if (!file.Load(m_fileName.c_str())) {
        // Only "not found" means no rules yet; a file held open or denied keeps its rules.
        if (StatusOfFailedOpen(m_fileName.c_str()) != DataFileStatus::Absent) {
            m_fileUnreadable = true;
            ErrorLogPrintf("%T SearchStringList::Load: \"%s\" exists but cannot be read; it is left alone and "
                           "the list will not be saved over it\n",
                           m_fileName.c_str());
        }
        return false;
    }
    // A NUL cannot stand in a rule: the file is not a twit list as this program writes it
    // (damaged, or another program's), and reading it only up to the NUL would let the
    // next save drop every rule behind it. It is left alone like an unreadable file.
    if (file.GetSize() != 0 && std::memchr(file.GetData(), '\0', file.GetSize()) != nullptr) {
        m_fileUnreadable = true;
        ErrorLogPrintf("%T SearchStringList::Load: \"%s\" holds a NUL byte; it is left alone and the list "
                       "will not be saved over it\n",
                       m_fileName.c_str());
        return false;
    }
    LoadText(file.GetData(), file.GetSize());
    return true;
}

bool SearchStringList::RefuseUnreadFile(const char* operation) const
{
    if (!m_fileUnreadable)
        return false;
    ErrorLogPrintf("%T SearchStringList::%s: \"%s\" could not be read; it is not replaced\n", operation,
                   m_fileName.c_str());
    return true;
}

bool SearchStringList::Save()
{
    if (m_fileName.empty() || RefuseUnreadFile("Save"))
        return false;
    const std::string text = Text();
    return WriteFileBytes(text.data(), text.size());
}

std::string SearchStringList::Text() const
{
    std::string text;
    for (int i = 0; i < m_expressions.GetCount(); ++i) {
        const char* line = m_expressions.GetAt(i)->GetText();
        text.append(line, strcspn(line, "\r\n"));
        text += "\r\n";
    }
    return text;
}
