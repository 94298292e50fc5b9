#pragma once
// Where a folder's marks are stored: its bookmark file, and its identity, which its quick slots are
// stored under while they are kept across sessions. The identity names the folder: two homes of one
// identity are one folder's. All empty: nowhere known.
#include <string>

struct MarksHome {
    std::wstring folderIdentity;
    std::wstring bookmarkFile;
    bool slotsKept = false;

    bool Known() const noexcept { return !folderIdentity.empty() || !bookmarkFile.empty(); }
};
