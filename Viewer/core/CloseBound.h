#pragma once
// The close's bound on the threads that hold nothing of the user's: the decode workers, the plug-in
// actions, the start-up thread and the device watch's thread. Once what the user did is saved, each
// such group is given this long to end. A thread still running after it is caught where it cannot be
// stopped (in a codec, in a plug-in, in a camera's driver), and still uses code and objects that the
// teardown would take from it: the process then ends where it stands (EndProcessAtOnce), with the
// exit code of a normal close.
#include <windows.h>

inline constexpr DWORD kCloseThreadWait = 3000;
