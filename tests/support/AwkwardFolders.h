#pragma once
// Folders that a listing cannot simply walk: a symbolic link back into the tree, and a folder that no
// ordinary path can name.
#include <windows.h>
#include <string>

// A symbolic link to a folder, removed (the link alone, never what it leads to) with its holder. The
// platform here reports CreateSymbolicLinkW a success and makes nothing, but shows a Linux symbolic
// link as a link: there the link is made by the system's own ln, reached through the Z: drive, on the
// Linux paths of the folders.
class FolderLink {
public:
    FolderLink(const std::wstring& link, const std::wstring& target);
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    ~FolderLink();

    // Whether the link stands, as a link to a folder.
    bool Made() const;

private:
    std::wstring m_link;
    bool m_linux = false;
};

// A folder whose name ends in a dot, with one file in it: made and removed through the form of path
// that the system takes as it is ("\\?\"), since an ordinary path drops a name's final dot and so
// names another folder. A listing shows it among its folder's entries, and cannot enter it by the
// ordinary path it makes; so it stands for any folder that cannot be read. Removed with its holder.
class FolderThatCannotBeEntered {
public:
    // folder: the ordinary path, ending in a dot.
    FolderThatCannotBeEntered(const std::wstring& folder, const std::wstring& fileName);
    FolderThatCannotBeEntered(const FolderThatCannotBeEntered&) = delete;
    FolderThatCannotBeEntered& operator=(const FolderThatCannotBeEntered&) = delete;
    ~FolderThatCannotBeEntered();

    // Whether it stands with its file, and the ordinary path fails to list it.
    bool Made() const;

private:
    std::wstring m_folder;
    std::wstring m_file;
};
