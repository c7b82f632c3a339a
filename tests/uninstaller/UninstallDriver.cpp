// Runs PWUninstaller.exe inside a scratch Wine prefix and answers its questions the way
// a user would: each message box is found by its caption, its question is recorded, the
// harness is told (so it can take a screenshot) and the chosen button is clicked.
// Usage: UninstallDriver.exe UNINSTALLER CAPTION GROUPLISTS PARTS SIGNALDIR
//   GROUPLISTS, PARTS: "yes" or "no"; SIGNALDIR gets "shown-N.txt" (the question) for
//   each box and waits up to a minute for "go-N" before answering; "result.txt" at the
//   end holds the questions in order and the exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

struct BoxSearch {
    const char* caption;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindBox(HWND w, LPARAM lp)
{
    BoxSearch* s = reinterpret_cast<BoxSearch*>(lp);
    char title[256] = {};
    GetWindowTextA(w, title, sizeof title);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && std::strcmp(title, s->caption) == 0 && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// The box's question: the text of its static control (id 0xFFFF).
std::string BoxText(HWND box)
{
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) return 2;
    std::string program = argv[1];
    const char* caption = argv[2];
    bool yesGroupLists = std::strcmp(argv[3], "yes") == 0;
    bool yesParts = std::strcmp(argv[4], "yes") == 0;
    std::string signals = argv[5];

    std::string cmd = "\"" + program + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        WriteText(signals + "\\result.txt", "start failed\n");
        return 3;
    }
    std::string transcript;
    int shown = 0;
    for (int tick = 0; tick < 1800; ++tick) {   // three minutes at most
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
        BoxSearch search = {caption, pi.dwProcessId, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (!search.found) continue;
        std::string question = BoxText(search.found);
        if (question.empty()) continue;   // not drawn yet
        ++shown;
        transcript += "asked: " + question + "\n";
        std::string n = std::to_string(shown);
        WriteText(signals + "\\shown-" + n + ".txt", question);
        for (int wait = 0; wait < 600 && !Exists(signals + "\\go-" + n); ++wait) Sleep(100);
        bool yes = std::strstr(question.c_str(), "group lists") ? yesGroupLists : yesParts;
        HWND button = GetDlgItem(search.found, yes ? IDYES : IDNO);
        if (button)
            SendMessageA(button, BM_CLICK, 0, 0);
        else
            PostMessageA(search.found, WM_COMMAND, yes ? IDYES : IDNO, 0);
        // Wait for this box to go, so a later box (which may reuse the handle) is new.
        for (int wait = 0; wait < 100 && IsWindow(search.found); ++wait) Sleep(100);
    }
    DWORD code = 999;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 998);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    transcript += "exit: " + std::to_string(code) + "\n";
    WriteText(signals + "\\result.txt", transcript);
    return 0;
}
