#include "app/plugins/PluginGuard.h"

#include <cstdio>

namespace {

// One guarded call on the stack of a thread. The jump buffer is GCC's own: the compiler
// knows that __builtin_setjmp returns twice and keeps the guard's state in memory across
// it, which a context captured by hand would not tell it.
struct GuardFrame {
    void* jump[5];
    GuardFrame* previous;
    bool (*call)(void*);   // the guard's own thunk that calls into the plug-in
    unsigned mxcsr;        // the program's floating-point mode when the call began
    DWORD faultCode;
    void* faultAddress;
};

// The innermost guard of each thread, in a plain TLS slot: the handler may run on any
// thread, and the compiler's thread_local could allocate on a thread that faults.
DWORD gFrameSlot = TLS_OUT_OF_INDEXES;
PVOID gHandler = nullptr;
INIT_ONCE gInstallOnce = INIT_ONCE_STATIC_INIT;

GuardFrame* CurrentFrame()
{
    return gFrameSlot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<GuardFrame*>(TlsGetValue(gFrameSlot));
}

bool IsHardwareFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return true;
    default: return false;   // C++ exceptions, breakpoints, stack overflow, ...
    }
}

bool InOwnImage(const void* address)
{
    static const BYTE* base = nullptr;
    static SIZE_T size = 0;
    if (!base) {
        const BYTE* image = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
        auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
        size = nt->OptionalHeader.SizeOfImage;
        base = image;
    }
    const BYTE* at = static_cast<const BYTE*>(address);
    return at >= base && at < base + size;
}

bool CatchingCall(void* p);

// True when, walking up from the fault towards the guard, the first frame in the program's
// own image is the guard's own thunk (or the catcher around it): only plug-in code (and
// what it called) is on the stack above it. A program frame there means the program was
// called back from the plug-in (its window procedure under the plug-in's SendMessage or
// modal loop, a callback) and faulted in a library: the program's bug, and resuming would
// abandon the program's frames with whatever locks they hold. A stack that cannot be
// walked is not resumed either.
bool OnlyPluginFramesAbove(const CONTEXT* fault, const GuardFrame* frame, DWORD64 low)
{
    CONTEXT walk = *fault;
    const DWORD64 high = reinterpret_cast<DWORD64>(frame);
    for (int depth = 0; depth < 512; ++depth) {
        if (walk.Rsp <= low || walk.Rsp >= high) return false;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(walk.Rip, &imageBase, nullptr);
        if (InOwnImage(reinterpret_cast<const void*>(walk.Rip))) {
            if (!function) return false;
            const DWORD64 begin = imageBase + function->BeginAddress;
            return begin == reinterpret_cast<DWORD64>(frame->call) ||
                   begin == reinterpret_cast<DWORD64>(&CatchingCall);
        }
        if (!function) {
            // A leaf function: its return address is on top of the stack.
            walk.Rip = *reinterpret_cast<const DWORD64*>(walk.Rsp);
            walk.Rsp += 8;
        } else {
            PVOID handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, walk.Rip, function, &walk, &handlerData, &establisher,
                             nullptr);
        }
        if (!walk.Rip) return false;
    }
    return false;
}

// Entered with the stack pointer the handler chose; goes back to the guard's saved point.
[[noreturn]] void ResumeAtGuard(GuardFrame* frame)
{
    // Not every system restores the direction flag from the handler's context.
    __asm__ volatile("cld" ::: "memory");
    __builtin_longjmp(frame->jump, 1);
}

LONG CALLBACK OnFaultInPlugin(EXCEPTION_POINTERS* info)
{
    // Every exception of the process passes here first: the code it interrupts keeps its
    // last-error value.
    const DWORD lastError = GetLastError();
    GuardFrame* frame = CurrentFrame();
    SetLastError(lastError);
    if (!frame || !info || !info->ExceptionRecord || !info->ContextRecord) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!IsHardwareFault(record->ExceptionCode) || InOwnImage(record->ExceptionAddress))
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = info->ContextRecord;
    // The resume needs a little stack: below the faulting frame when its stack pointer is
    // a sane one of this thread, inside the thread's stack and below the guard.
    MEMORY_BASIC_INFORMATION stack = {};
    if (!VirtualQuery(frame, &stack, sizeof stack)) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD64 low = reinterpret_cast<DWORD64>(stack.AllocationBase) + 64 * 1024;
    const DWORD64 high = reinterpret_cast<DWORD64>(frame);
    if (context->Rsp <= low || context->Rsp >= high) return EXCEPTION_CONTINUE_SEARCH;
    if (!OnlyPluginFramesAbove(context, frame, low)) return EXCEPTION_CONTINUE_SEARCH;
    frame->faultCode = record->ExceptionCode;
    frame->faultAddress = record->ExceptionAddress;
    // As if ResumeAtGuard had just been called: 16-byte aligned before the return address.
    context->Rsp = ((context->Rsp - 512) & ~static_cast<DWORD64>(15)) - 8;
    context->Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
    context->Rcx = reinterpret_cast<DWORD64>(frame);
    // The program goes on with its own direction flag (clear, as its string copies
    // assume) and floating-point mode, whatever the plug-in had set when it faulted.
    context->EFlags &= ~static_cast<DWORD>(0x400);
    context->MxCsr = frame->mxcsr;
    context->FltSave.MxCsr = frame->mxcsr;
    return EXCEPTION_CONTINUE_EXECUTION;
}

BOOL CALLBACK InstallHandler(PINIT_ONCE, PVOID, PVOID*)
{
    gFrameSlot = TlsAlloc();
    if (gFrameSlot != TLS_OUT_OF_INDEXES) gHandler = AddVectoredExceptionHandler(1, OnFaultInPlugin);
    return TRUE;
}

// The setjmp and the call live in a function of their own that nothing inlines, so no
// state of the caller is kept in registers across the second return.
__attribute__((noinline)) bool CallUnderFrame(GuardFrame* frame, bool (*call)(void*), void* context, bool* result)
{
    if (__builtin_setjmp(frame->jump) == 0) {
        TlsSetValue(gFrameSlot, frame);
        *result = call(context);
        TlsSetValue(gFrameSlot, frame->previous);
        return true;
    }
    TlsSetValue(gFrameSlot, frame->previous);
    return false;
}

struct ThrowingCall {
    bool (*call)(void*);
    void* context;
    bool threw;
};

// A C++ exception is caught here, inside the guard, so it never crosses the saved point.
bool CatchingCall(void* p)
{
    auto* c = static_cast<ThrowingCall*>(p);
    try {
        return c->call(c->context);
    } catch (...) {
        c->threw = true;
        return false;
    }
}

} // namespace

PluginCallOutcome RunPluginGuarded(bool (*call)(void* context), void* context)
{
    PluginCallOutcome outcome;
    if (!call) return outcome;
    InitOnceExecuteOnce(&gInstallOnce, InstallHandler, nullptr, nullptr);
    ThrowingCall inner = {call, context, false};
    if (!gHandler) {
        // Without the handler only exceptions can be caught.
        outcome.result = CatchingCall(&inner);
        outcome.kind = inner.threw ? PluginCallOutcome::Threw : PluginCallOutcome::Returned;
        return outcome;
    }
    GuardFrame frame = {};
    frame.previous = CurrentFrame();
    frame.call = call;
    frame.mxcsr = __builtin_ia32_stmxcsr();
    bool result = false;
    if (!CallUnderFrame(&frame, CatchingCall, &inner, &result)) {
        outcome.kind = PluginCallOutcome::Faulted;
        outcome.faultCode = frame.faultCode;
        outcome.faultAddress = frame.faultAddress;
        return outcome;
    }
    outcome.result = inner.threw ? false : result;
    outcome.kind = inner.threw ? PluginCallOutcome::Threw : PluginCallOutcome::Returned;
    return outcome;
}

std::string DescribePluginFault(const PluginCallOutcome& outcome)
{
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX at %p", static_cast<unsigned long>(outcome.faultCode),
                  outcome.faultAddress);
    return text;
}
