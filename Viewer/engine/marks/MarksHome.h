#pragma once
// Where a folder's marks are stored: its bookmark file, and the identity its quick slots are stored
// under (empty while they are not kept across sessions). Both empty: nowhere known.
#include <string>

struct MarksHome {
    std::wstring bookmarkFile;
    std::wstring slotIdentity;
};
