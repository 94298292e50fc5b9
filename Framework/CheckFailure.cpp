/*
 * Ends the process on a broken rule. The text and a walk of the stack go to the debugger and, as
 * UTF-8, to the standard error stream, and then the process is terminated with code 3. FailCheck
 * starts the walk from its own captured registers, and FailCheckAtFault from the registers an
 * exception handler received; both then run End, which writes, walks and terminates in that order.
 */
#include "Framework/CheckFailure.h"
#include <cstdio>
#include <cwchar>

namespace {
constexpr int MaxFrames = 48;

void Write(const wchar_t* text) noexcept
{
    OutputDebugStringW(text);
    char narrow[2048];
    // With a length of -1 the count includes the terminator. The call gives 0 when the text does
    // not fit in 2048 bytes, so such a text reaches only the debugger.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    if (length <= 1) return;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), narrow, static_cast<DWORD>(length - 1), &written, nullptr);
}

// Each frame as module+offset, which addr2line turns into a source line: the stack is walked with the
// unwind tables of the modules, which needs no symbols and allocates nothing.
void WriteStack(CONTEXT context) noexcept
{
    // The context is a copy, so unwinding it in place leaves the caller's registers alone. The
    // walk stops after 48 frames or at a zero return address.
    for (int frame = 0; frame < MaxFrames && context.Rip != 0; ++frame) {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const wchar_t*>(context.Rip), &module);
        wchar_t path[MAX_PATH] = L"?";
        if (module) GetModuleFileNameW(module, path, MAX_PATH);
        const wchar_t* name = wcsrchr(path, L'\\');
        wchar_t line[MAX_PATH + 64];
        // When no module holds the address, the base is null and the offset printed is the address
        // itself.
        _snwprintf(line, MAX_PATH + 63, L"  #%d %ls+0x%llx\n", frame, name ? name + 1 : path,
                   static_cast<unsigned long long>(context.Rip - reinterpret_cast<DWORD64>(module)));
        // _snwprintf leaves no terminator when it truncates.
        line[MAX_PATH + 63] = L'\0';
        Write(line);

        DWORD64 imageBase = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (!function) {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        // Rewrites Rip and Rsp in the copy to the caller's, which becomes the next frame printed.
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                         nullptr);
    }
}

[[noreturn]] void End(const wchar_t* text, const CONTEXT& context) noexcept
{
    Write(L"\nCHECK FAILED: ");
    Write(text);
    Write(L"\n  stack, as module+offset from the module's image base (addr2line takes the base plus the offset):\n");
    WriteStack(context);
    TerminateProcess(GetCurrentProcess(), 3);
    // Keeps the [[noreturn]] promise should TerminateProcess return before this thread is stopped.
    for (;;) Sleep(INFINITE);
}
}  // namespace

void FailCheck(const wchar_t* text) noexcept
{
    CONTEXT context = {};
    // The captured registers are FailCheck's own, so the first frame printed lies in FailCheck.
    RtlCaptureContext(&context);
    End(text, context);
}

void FailCheckAtFault(const wchar_t* text, const CONTEXT& fault) noexcept
{
    End(text, fault);
}
