#pragma once
// The file steps of keep-copy jobs, as the copy worker carries them out. The kept file appears
// under its name only whole: the copy is written under a temporary name in the target folder,
// flushed, and then moved onto the target, so that a crash or a kill in the middle never leaves a
// half-written file that looks like the kept picture. A move deletes its sources only after that,
// all of a picture's files at once or none of them.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// True when both paths name one existing file (same volume and file index), however spelt.
bool IsSameFile(const std::wstring& first, const std::wstring& second);

// Whether a copy can be made under the target's name: the name and the temporary file beside it fit
// the path length that the file functions take.
bool FitsPathLimit(const std::wstring& target);

// Creates the target's folder and copies source onto target. An existing target is replaced only
// when replace is set; otherwise the copy fails with ERROR_ALREADY_EXISTS. A file that is its own
// target is not copied. ERROR_SUCCESS, or the Win32 error of the step that failed.
DWORD CopyToTarget(const std::wstring& source, const std::wstring& target, bool replace);

// Deletes every source, all or none: each is opened for deleting first, and only when all of them
// could be opened is any deleted. A source that another reader holds without delete sharing (the
// viewer's own decode, a virus scanner) is tried again after each pause, a few seconds in all.
// ERROR_SUCCESS, or the Win32 error with the source that kept all of them in place.
DWORD DeleteSourcesTogether(const std::vector<std::wstring>& sources, const std::function<void()>& pause,
                            std::wstring& failed);
