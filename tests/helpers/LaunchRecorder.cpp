// The program that launch-rule tests start. It writes its process id, then every argument
// after its first, one a line (UTF-8), into the file its first argument names, and ends;
// PW_LAUNCH_SLEEP (milliseconds) keeps it running that long first. It loads only the kernel
// and the C runtime: a started copy of a whole test program loaded the window, drawing and
// font code before it could write, and on a loaded machine such a start could end without
// a record.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    std::string text = std::to_string(GetCurrentProcessId()) + "\n";
    for (int i = 2; i < argc; ++i) text += Utf8(argv[i]) + "\n";
    const std::wstring target = argv[1];
    const std::wstring temp = target + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    ok = CloseHandle(h) && ok;
    // The record appears under its name only whole: a test waiting for it never reads half.
    if (!ok || !MoveFileW(temp.c_str(), target.c_str())) return 4;
    wchar_t sleep[32];
    const DWORD length = GetEnvironmentVariableW(L"PW_LAUNCH_SLEEP", sleep, 32);
    if (length > 0 && length < 32) Sleep(static_cast<DWORD>(std::wcstoul(sleep, nullptr, 10)));
    return 0;
}
