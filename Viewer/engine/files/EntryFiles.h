#pragma once
// The files that make up one picture of the list: its own file, its companions of other extensions
// and its ".xmp" sidecar. Copying, moving, deleting and the clipboard all take the picture whole.
// Each reads the entry's name through a copy (CopyName), so the caller holds no lock ranked above the
// owner's list lock.
#include "Viewer/engine/ImageEntry.h"
#include <string>
#include <vector>

// Base path + "." + each extension of the entry's list, in list order.
std::vector<std::wstring> EntryOwnFiles(const CImageEntry& entry);
// Base path + ".xmp" when that file exists; empty otherwise.
std::wstring ExistingSidecarOf(const CImageEntry& entry);
// The entry's own files, then its sidecar when one exists.
std::vector<std::wstring> EntryFilesWithSidecar(const CImageEntry& entry);
