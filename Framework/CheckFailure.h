#pragma once
// The end of a process whose checked build found one of its own rules broken (a lock taken out of
// order, a freed object touched): the report and the stack that broke the rule go to the standard
// error stream and the debugger, and the process ends at once, with nothing run after it that could
// hide the fault or hang.
#include <windows.h>

// Writes the text (one line, no terminator needed) and the calling thread's stack, then ends the
// process with the exit code 3.
[[noreturn]] void FailCheck(const wchar_t* text) noexcept;
// The same for a fault seen by an exception handler: the stack is the faulting thread's, from the
// faulting instruction.
[[noreturn]] void FailCheckAtFault(const wchar_t* text, const CONTEXT& fault) noexcept;
