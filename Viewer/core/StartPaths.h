#pragma once
// The paths of a start's command line made absolute by the process that was started with them. A
// relative path means the folder of the console or shortcut that started the program: a viewer
// woken by this start runs in a folder of its own, and a path stored relative would name another
// file at the next start.
#include <string>
#include <string_view>

// The command tail as arguments that split as before, each path in it made absolute against the
// current folder: the free arguments (the pictures and folders to open), the image folder switch's
// value, and the keep-copy folder's with it unless the value names a colour profile (which the same
// switch letter gives). The values of the other switches stay as they are, and a tail with nothing
// to resolve is returned as it was written.
std::wstring WithAbsoluteStartPaths(std::wstring_view commandTail);
