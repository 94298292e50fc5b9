#pragma once
// The files of one base name: a picture's own files share the path without its extension, and a
// name given to a picture must not join it to another picture's files.
#include <functional>
#include <string>

// The first file (not folder) whose name without its extension is the base path's name, compared as
// the file system compares names, that accept takes; empty when there is none.
std::wstring FindFileOfBaseName(const std::wstring& basePath,
                                const std::function<bool(const std::wstring& path)>& accept);
