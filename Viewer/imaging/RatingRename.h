#pragma once
// The star rating shown in the file names: a picture and all its companion files (its other
// extensions and its sidecar) are renamed so that the name begins with "{N}"; rating 0 takes the
// prefix away. Only a three-character prefix of a brace, a digit and a brace is recognised.
#include <windows.h>
#include <functional>
#include <string>

// The base path with the rating prefix of the rating (1-9) or without one (any other rating); empty
// for a path shorter than 4 characters or without a file name. At most 519 characters of the path
// are kept.
std::wstring MakeRatingPrefixedName(const std::wstring& basePath, int rating);

struct RatingRenameHooks {
    const HWND* owner;  // the main window's handle member, for the messages
    // Runs before each picture file (not the sidecar) is moved, with its new path, so that the list
    // does not take the renamed file for a new one.
    std::function<void(const std::wstring& newPath)> announce;
    // Runs for an announced path whose move failed: no file of that name appeared.
    std::function<void(const std::wstring& newPath)> withdraw;
    // Another picture of the same base name claims the sidecar too: it is copied, and stays.
    bool sidecarShared = false;
};

// Renames the picture's files, all of them or none: basePath.e becomes newBasePath.e for every
// extension e of the ";"-separated list and "xmp" that exists. Nothing is moved when another file
// already has the new base name, whatever its extension (message 10182), when a new path would be
// too long, or when a file cannot be moved now, being open without delete sharing in another
// program or in a decode (message 10183). A move that fails all the same moves the files already
// moved back (each move back that fails is told with message 10183 too). True when every file took
// the new name.
bool RenameWithRatingPrefix(const std::wstring& basePath, const std::wstring& newBasePath,
                            const std::wstring& extensions, const RatingRenameHooks& hooks);
