#include "foundation/MessageBoxHook.h"

#include <atomic>

namespace {
// Both long-lived threads may show boxes while a test swaps the hook.
std::atomic<PWMessageBoxHook> g_messageBoxHook{nullptr};
} // namespace

int PWMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    PWMessageBoxHook hook = g_messageBoxHook.load();
    if (hook) return hook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

PWMessageBoxHook SetMessageBoxHook(PWMessageBoxHook hook)
{
    return g_messageBoxHook.exchange(hook);
}
