#pragma once
// Paths made full at any length: the starter's relative paths, and the form of path the file
// functions take beyond the classic limit.
#include <string>

// The path made full against the current folder, with "." and ".." resolved and every separator a
// backslash; the path as it is when the system cannot make it full.
std::wstring FullPathName(const std::wstring& path);

// The full path in the "\\?\" form, which has no length limit: "\\?\C:\..." for a drive,
// "\\?\UNC\server\share\..." for a share; a path in that form already stays as it is.
std::wstring ExtendedLengthPath(const std::wstring& path);
