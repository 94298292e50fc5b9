#pragma once
// Paths made full at any length: the starter's relative paths, and the form of path the file
// functions take beyond the classic limit; and paths in the long form of their names.
#include <string>

// The path made full against the current folder, with "." and ".." resolved and every separator a
// backslash; the path as it is when the system cannot make it full.
std::wstring FullPathName(const std::wstring& path);

// The full path in the "\\?\" form, which has no length limit: "\\?\C:\..." for a drive,
// "\\?\UNC\server\share\..." for a share; a path in that form already stays as it is.
std::wstring ExtendedLengthPath(const std::wstring& path);

// The path with each name in it in its long form, the name the user knows: a path may come by its 8.3
// short names ("HOLI~HHP.JPG", as scripts and older programs pass it), which name the same file, but a
// rename made from that name gives the file a name the user never chose, and the list would take it
// for another file than its companions. A path that does not exist (yet) keeps its form, and so does
// one without a "~", which every short name the system makes holds: no file-system call for those.
std::wstring LongPathName(const std::wstring& path);
