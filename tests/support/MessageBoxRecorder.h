#pragma once
// Records every box shown through PWMessageBox while it lives, instead of showing it, so
// that tests never block on a dialog. One recorder at a time.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/MessageBoxHook.h"

namespace pwtest {

struct RecordedBox {
    HWND owner;
    std::string text;     // "<null>" when the caller passed none
    std::string caption;  // "<null>" when the caller passed none
    UINT type;
};

class MessageBoxRecorder {
public:
    // answer: what each recorded box returns to its caller (IDOK, IDYES, IDNO ...).
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<RecordedBox> Boxes() const;
    size_t Count() const;
    void Clear();
    void SetAnswer(int answer);

private:
    static int Hook(HWND owner, const char* text, const char* caption, UINT type);
    PWMessageBoxHook m_previous;
};

} // namespace pwtest
