/*
 * Declares a prompt object that outlives its window: the text taken on OK stays readable after the
 * dialog has closed.
 */
#pragma once
// A one-line text input dialog (template 181).
#include <windows.h>

#include <string>

class CTextInput {
public:
    CTextInput() = default;
    virtual ~CTextInput() = default;
    // 1 after OK, 2 after Cancel.
    INT_PTR DoModal(HWND parent, const char* caption);
    bool IsEmpty() const { return m_text.empty(); }
    // Points into m_text, so another DoModal ending with OK can invalidate it.
    const char* GetText() const { return m_text.c_str(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    std::string m_text;
    std::string m_caption;
};
