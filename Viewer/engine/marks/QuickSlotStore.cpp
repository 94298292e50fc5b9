/*
 * Stores each folder's ten quick-slot hashes as one string value under QuickSlotsKeyPath in
 * HKEY_CURRENT_USER. A folder is identified by its volume label, serial and path joined and
 * lowercased, and a hash of that text names the value. The data is the ten hashes in hexadecimal
 * separated by semicolons. Reading looks for the current name first, then falls back to the older
 * name, turns its items into a pending mask and deletes it. Writing an all-zero set deletes the
 * value, and renames rewrite stored hashes without loading the folder.
 */
#include "Viewer/engine/marks/QuickSlotStore.h"
#include <shlwapi.h>
#include <cstdio>
#include <cwchar>
#include <optional>
#include "Framework/RegKey.h"
#include "Viewer/core/Hash64.h"

namespace {

constexpr DWORD ValueBufferBytes = 512;

// A string value of at most ValueBufferBytes, with an even length that ends in a NUL when not empty.
std::optional<std::wstring> ReadSlotValue(const RegKey& key, const std::wstring& name)
{
    // 512 bytes hold 256 characters; a larger value makes RegQueryValueExW fail, and that counts
    // as no value.
    wchar_t buffer[ValueBufferBytes / sizeof(wchar_t)];
    DWORD type = 0;
    DWORD bytes = ValueBufferBytes;
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // Only string types with a whole number of characters are accepted; a non-empty value must end
    // in NUL, which the returned text leaves out.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes % sizeof(wchar_t)) return std::nullopt;
    const size_t chars = bytes / sizeof(wchar_t);
    if (chars && buffer[chars - 1]) return std::nullopt;
    return std::wstring(buffer, chars ? chars - 1 : 0);
}

// Parses at most ten ";"-separated hexadecimal items (an empty item is 0); the number parsed.
int ParseQuickSlotData(const std::wstring& text, QuickSlotHashes& hashes)
{
    int parsed = 0;
    size_t start = 0;
    // start may reach text.size(), so a trailing ";" still yields an empty last item, and wcstoull
    // reads an empty item as 0. Example: "a;;1f" gives 0xa, 0 and 0x1f and returns 3; slots past
    // the parsed items keep what hashes held.
    while (!text.empty() && parsed < QuickSlotCount && start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos) end = text.size();
        hashes[parsed++] = std::wcstoull(text.substr(start, end - start).c_str(), nullptr, 16);
        start = end + 1;
    }
    return parsed;
}

int NonZero(const QuickSlotHashes& hashes)
{
    int count = 0;
    for (std::uint64_t hash : hashes) count += hash != 0;
    return count;
}

}  // namespace

VolumeIdentity GetVolumeIdentity(const wchar_t* folder)
{
    // Every share gets the same volume part with serial 0, so only the path tells shares apart.
    if (PathIsUNCW(folder)) return {L"$netshare", 0};
    wchar_t root[MAX_PATH]{};
    // The copy is cut to MAX_PATH before PathStripToRootW reduces it to the root, such as "C:\".
    lstrcpynW(root, folder, MAX_PATH);
    PathStripToRootW(root);
    wchar_t label[MAX_PATH + 1]{};
    DWORD serial = 0;
    if (!GetVolumeInformationW(root, label, MAX_PATH + 1, &serial, nullptr, nullptr, nullptr, 0))
        return {L"$localvolume", 0};
    return {label, serial};
}

std::wstring GetFolderIdentityText(const VolumeIdentity& volume, const wchar_t* folder)
{
    wchar_t serial[16];
    swprintf(serial, 16, L"%08lx", static_cast<unsigned long>(volume.serialNumber));
    // Example: label "Photos", serial 0x1A2B and folder "D:\Trip" give "photos|00001a2b|d:\trip";
    // lowercasing makes paths that differ only in case one folder.
    std::wstring text = volume.identity + L"|" + serial + L"|" + folder;
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring QuickSlotValueName(const std::wstring& identityText)
{
    wchar_t name[24];
    // 24 characters fit "@", up to sixteen hex digits and the NUL.
    swprintf(name, 24, L"@%llX", static_cast<unsigned long long>(Hash64String(identityText.c_str(), false)));
    return name;
}

std::wstring OldQuickSlotValueName(const std::wstring& identityText)
{
    wchar_t name[16];
    // The cast keeps the low 32 bits; 16 characters fit "#", eight digits and the NUL.
    swprintf(name, 16, L"#%X", static_cast<unsigned>(Hash64String(identityText.c_str(), true)));
    return name;
}

std::wstring FormatQuickSlotData(const QuickSlotHashes& hashes)
{
    std::wstring data;
    // All ten items are written, an empty slot as "0", so a read puts each hash back into its own
    // slot.
    for (std::uint64_t hash : hashes) {
        wchar_t item[24];
        swprintf(item, 24, L"%llx", static_cast<unsigned long long>(hash));
        if (!data.empty()) data += L';';
        data += item;
    }
    return data;
}

QuickSlotsRead ReadQuickSlots(const std::wstring& identityText)
{
    QuickSlotsRead read;
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_READ) != ERROR_SUCCESS) return read;
    // A value in the current form wins; the older form is then not looked at and is left in place.
    if (const auto value = ReadSlotValue(key, QuickSlotValueName(identityText))) {
        ParseQuickSlotData(*value, read.hashes);
        read.count = NonZero(read.hashes);
        return read;
    }
    const std::wstring oldName = OldQuickSlotValueName(identityText);
    const auto old = ReadSlotValue(key, oldName);
    if (!old) return read;
    const int parsed = ParseQuickSlotData(*old, read.hashes);
    // Each parsed item, zero or not, is marked pending: three items give 0b111, none gives 0.
    read.pendingMask = (1u << parsed) - 1;
    read.count = NonZero(read.hashes);
    read.converted = true;
    // The older value is deleted through a second, writable key; if that key does not open, the
    // value stays and is read again next time, while converted is still reported.
    RegKey writable;
    if (writable.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS)
        writable.DeleteValue(oldName.c_str());
    return read;
}

LONG WriteQuickSlots(const std::wstring& identityText, const QuickSlotHashes& hashes)
{
    // An all-zero set reports success whether or not there was a value to delete.
    if (!NonZero(hashes)) {
        DeleteQuickSlots(identityText);
        return ERROR_SUCCESS;
    }
    RegKey key;
    // Create makes the key path when it is missing.
    const LONG opened = key.Create(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_WRITE);
    if (opened != ERROR_SUCCESS) return opened;
    return key.SetString(QuickSlotValueName(identityText).c_str(), FormatQuickSlotData(hashes));
}

bool DeleteQuickSlots(const std::wstring& identityText)
{
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
    return key.DeleteValue(QuickSlotValueName(identityText).c_str()) == ERROR_SUCCESS;
}

LONG RenameStoredQuickSlots(const std::wstring& identityText,
                            const std::vector<std::pair<std::uint64_t, std::uint64_t>>& renames)
{
    RegKey key;
    // A missing key or value means nothing stored to rename, and that is reported as success.
    if (key.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_READ) != ERROR_SUCCESS) return ERROR_SUCCESS;
    const auto value = ReadSlotValue(key, QuickSlotValueName(identityText));
    if (!value) return ERROR_SUCCESS;
    QuickSlotHashes hashes{};
    ParseQuickSlotData(*value, hashes);
    bool moved = false;
    for (std::uint64_t& hash : hashes) {
        for (const auto& [from, to] : renames) {
            // Empty slots never match, and each slot takes only the first matching rename, so
            // pairs a to b and b to c move a slot holding a only to b within one call.
            if (hash == 0 || hash != from) continue;
            hash = to;
            moved = true;
            break;
        }
    }
    // The value is written back only when some slot changed.
    return moved ? WriteQuickSlots(identityText, hashes) : ERROR_SUCCESS;
}
