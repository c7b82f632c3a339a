#pragma once
// Finds a window by class name and title among the top-level windows or the descendants
// of one window. An empty text matches every class or title; a non-empty one matches a
// name equal to it or, ignoring case, beginning with it. The occurrence-th match wins.
#include <windows.h>

#include <string>

class CEnumWindows {
public:
    CEnumWindows() = default;
    virtual ~CEnumWindows() = default;

    bool FindTopLevel(const char* windowText, const char* classText, bool exact = true,
                      unsigned occurrence = 1);
    bool FindChild(HWND parent, const char* windowText, const char* classText,
                   bool exact = true, unsigned occurrence = 1);
    HWND GetFound() const { return m_Found; }

private:
    void Prepare(const char* windowText, const char* classText, bool exact, unsigned occurrence);
    static BOOL CALLBACK EnumProc(HWND window, LPARAM self);
    // False stops the enumeration (the window was found).
    bool Test(HWND window);

    HWND m_Found = nullptr;
    std::string m_ClassText;
    std::string m_WindowText;
    bool m_Exact = true;
    unsigned m_Occurrence = 1;
};
