/*
 * Tests how quick slots are kept in the registry. A folder is named by its volume label, serial
 * number and path as lower-case text, and its ten slot hashes are stored as one string value under
 * QuickSlotsKeyPath, with a value name derived from that text. Each test runs inside a
 * RegistrySandbox. StoredValue and Store read and write raw values, so tests can check the stored
 * form and plant the older form, which ReadQuickSlots converts and then deletes.
 */
#include <gmock/gmock.h>
#include <string>
#include "Framework/RegKey.h"
#include "Viewer/core/Hash64.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TestPaths.h"

namespace {

using testing::Optional;

// The identity text below lower-cases the label and path and prints the serial as eight hex
// digits.
const VolumeIdentity Photos{L"Photos", 0x1234ABCD};
const std::wstring Identity = GetFolderIdentityText(Photos, L"D:\\Pictures\\Trip");

std::optional<std::wstring> StoredValue(const std::wstring& name)
{
    RegKey key;
    // A missing key reads as no value, so a deleted value and a key never made look alike.
    if (key.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str()) != ERROR_SUCCESS) return std::nullopt;
    return key.QueryString(name.c_str());
}

void Store(const std::wstring& name, const std::wstring& data)
{
    RegKey key;
    // On failure, an ASSERT here ends only this helper, not the calling test.
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, key.SetString(name.c_str(), data));
}

TEST(QuickSlotStore, NamesTheFolderValueByVolumeAndPath)
{
    EXPECT_EQ(L"photos|1234abcd|d:\\pictures\\trip", Identity);
    // The value names differ in form: @ and sixteen hex digits now, # and eight in the older form.
    EXPECT_EQ(L"@AFC0FE45EF054E0F", QuickSlotValueName(Identity));
    EXPECT_EQ(L"#B5ECA123", OldQuickSlotValueName(Identity));
    // The same path on another volume is another folder.
    EXPECT_NE(QuickSlotValueName(Identity),
              QuickSlotValueName(GetFolderIdentityText({L"Photos", 0x1234ABCE}, L"D:\\Pictures\\Trip")));
}

TEST(QuickSlotStore, WritesTheTenHashesAndReadsThemBack)
{
    RegistrySandbox sandbox;
    // Slots 0, 2 and 9 are filled, one of them with every bit set, so the count read back is 3.
    const QuickSlotHashes hashes{0x1, 0, 0xABCDEF0123456789ull, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFFFFFFFFFull};
    ASSERT_EQ(ERROR_SUCCESS, WriteQuickSlots(Identity, hashes));
    // Each hash is written as lower-case hex without leading zeros, 0 for an empty slot, and the
    // ten are joined by semicolons.
    EXPECT_THAT(StoredValue(QuickSlotValueName(Identity)),
                Optional(std::wstring(L"1;0;abcdef0123456789;0;0;0;0;0;0;ffffffffffffffff")));
    const QuickSlotsRead read = ReadQuickSlots(Identity);
    EXPECT_EQ(hashes, read.hashes);
    EXPECT_EQ(3, read.count);
    EXPECT_EQ(0u, read.pendingMask);
    EXPECT_FALSE(read.converted);
}

TEST(QuickSlotStore, AllSlotsEmptyDeletesTheValue)
{
    RegistrySandbox sandbox;
    ASSERT_EQ(ERROR_SUCCESS, WriteQuickSlots(Identity, {7}));
    ASSERT_TRUE(StoredValue(QuickSlotValueName(Identity)));
    // Writing all zeros deletes the value rather than storing ten zeros, so the later delete finds
    // nothing and returns false.
    EXPECT_EQ(ERROR_SUCCESS, WriteQuickSlots(Identity, {}));
    EXPECT_FALSE(StoredValue(QuickSlotValueName(Identity)));
    EXPECT_FALSE(DeleteQuickSlots(Identity));
}

TEST(QuickSlotStore, TheOlderFormIsReadOnceDeletedAndMarkedForSaving)
{
    RegistrySandbox sandbox;
    // In the older form an empty item is an empty slot, and fewer than ten items may be stored.
    Store(OldQuickSlotValueName(Identity), L"a1;;b2");
    const QuickSlotsRead read = ReadQuickSlots(Identity);
    EXPECT_EQ((QuickSlotHashes{0xA1, 0, 0xB2}), read.hashes);
    // The mask has a bit for each item read, empty ones included, so three items give 0b111, while
    // the count takes only the two non-zero ones.
    EXPECT_EQ(0b111u, read.pendingMask);
    EXPECT_EQ(2, read.count);
    EXPECT_TRUE(read.converted);
    // The old value is deleted on reading, so the next read converts nothing.
    EXPECT_FALSE(StoredValue(OldQuickSlotValueName(Identity)));
    EXPECT_FALSE(ReadQuickSlots(Identity).converted);

    // The caller saves the converted slots under the system's hash of each entry.
    ASSERT_EQ(ERROR_SUCCESS, WriteQuickSlots(Identity, {0xC3, 0, 0xD4}));
    EXPECT_THAT(StoredValue(QuickSlotValueName(Identity)), Optional(std::wstring(L"c3;0;d4;0;0;0;0;0;0;0")));
    EXPECT_EQ((QuickSlotHashes{0xC3, 0, 0xD4}), ReadQuickSlots(Identity).hashes);
}

TEST(QuickSlotStore, IgnoresValuesOfAnotherShape)
{
    RegistrySandbox sandbox;
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, key.SetDword(QuickSlotValueName(Identity).c_str(), 5));
    EXPECT_EQ(0, ReadQuickSlots(Identity).count);
    // Four wide characters with the terminator make 8 bytes. Writing 7 leaves data that is no
    // whole number of wchar_t, and such a value reads as no slots.
    const wchar_t oddLength[] = L"5;6";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), QuickSlotValueName(Identity).c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(oddLength), sizeof(oddLength) - 1));
    EXPECT_EQ(0, ReadQuickSlots(Identity).count);
    // More than ten items: the first ten count.
    ASSERT_EQ(ERROR_SUCCESS, key.SetString(QuickSlotValueName(Identity).c_str(), L"1;2;3;4;5;6;7;8;9;a;b"));
    EXPECT_EQ((QuickSlotHashes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA}), ReadQuickSlots(Identity).hashes);
}

TEST(QuickSlotStore, VolumeIdentityOfSharesLocalFoldersAndUnknownDrives)
{
    // A UNC path is named $netshare with serial 0, and its folder text lower-cases the share root.
    const VolumeIdentity share = GetVolumeIdentity(L"\\\\server\\share\\pictures");
    EXPECT_EQ(L"$netshare", share.identity);
    EXPECT_EQ(0u, share.serialNumber);
    EXPECT_EQ(L"$netshare|00000000|\\\\server\\share", GetFolderIdentityText(share, L"\\\\Server\\Share"));

    TempFolder folder;
    wchar_t label[MAX_PATH + 1]{};
    DWORD serial = 0;
    ASSERT_TRUE(GetVolumeInformationW(L"C:\\", label, MAX_PATH + 1, &serial, nullptr, nullptr, nullptr, 0));
    const VolumeIdentity local = GetVolumeIdentity(folder.Path().c_str());
    // The temp folder is compared with drive C:'s label and serial, so the test expects it to lie
    // on C:.
    EXPECT_EQ(label, local.identity);
    EXPECT_EQ(serial, local.serialNumber);

    const DWORD drives = GetLogicalDrives();
    wchar_t unused[] = L"?:\\pictures";
    // Looks from Y: down to E: for a letter with no bit in the drive mask. If none is free, the
    // path keeps ? as its letter.
    for (wchar_t letter = L'Y'; letter > L'D' && unused[0] == L'?'; --letter)
        if (!(drives & (1u << (letter - L'A')))) unused[0] = letter;
    const VolumeIdentity unknown = GetVolumeIdentity(unused);
    // A volume that can't be queried is named $localvolume with serial 0.
    EXPECT_EQ(L"$localvolume", unknown.identity);
    EXPECT_EQ(0u, unknown.serialNumber);
}

}  // namespace
