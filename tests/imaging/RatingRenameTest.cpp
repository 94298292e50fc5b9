#include "Viewer/imaging/RatingRename.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/imaging/WriterMessage.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

TEST(RatingRename, PrefixedNames)
{
    struct Case {
        const wchar_t* base;
        int rating;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\P\\IMG_1", 3, L"C:\\P\\{3}IMG_1"},
        {L"C:\\P\\{3}IMG_1", 5, L"C:\\P\\{5}IMG_1"},
        {L"C:\\P\\{5}IMG_1", 0, L"C:\\P\\IMG_1"},
        {L"C:\\P\\IMG_1", 0, L"C:\\P\\IMG_1"},
        {L"C:\\P\\{x}IMG", 2, L"C:\\P\\{2}{x}IMG"},
        {L"C:\\P\\{12}IMG", 4, L"C:\\P\\{4}{12}IMG"},
        {L"C:\\{1}.d\\IMG", 1, L"C:\\{1}.d\\{1}IMG"},
        {L"C:\\", 3, L""},
        {L"abc", 3, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, MakeRatingPrefixedName(c.base, c.rating)) << c.base;
}

class RatingRenameFiles : public testing::Test {
protected:
    void Make(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names) WriteBytes(m_folder.File(name), {'x'});
    }
    std::vector<std::wstring> Files() const
    {
        std::vector<std::wstring> names = m_folder.FileNames();
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Exists(const std::wstring& name) const
    {
        return GetFileAttributesW(m_folder.File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // onAnnounce runs as each picture file is announced, before it is moved.
    bool Rename(const std::wstring& from, const std::wstring& to,
                const std::function<void(const std::wstring&)>& onAnnounce = nullptr, bool sidecarShared = false)
    {
        RatingRenameHooks hooks{&m_window,
                                [&](const std::wstring& path) {
                                    announced.push_back(path);
                                    if (onAnnounce) onAnnounce(path);
                                },
                                [this](const std::wstring& path) { withdrawn.push_back(path); }, sidecarShared};
        const bool renamed = RenameWithRatingPrefix(m_folder.File(from), m_folder.File(to), L"jpg;cr2", hooks);
        // Without a window the messages wait, as for a closing window, until this thread shows them.
        ShowHandedWriterMessages(nullptr);
        return renamed;
    }
    // Open for reading without delete sharing, as a raw editor or a decode holds a picture: it cannot
    // be moved meanwhile.
    UniqueHandle Hold(const std::wstring& name) const
    {
        return UniqueHandle(CreateFileW(m_folder.File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    }
    // The box's text: the move string with its three arguments.
    std::wstring MoveFailed(const std::wstring& from, const std::wstring& to, DWORD error) const
    {
        wchar_t text[2048];
        wnsprintfW(text, 2048, LoadResourceString(10183).c_str(), m_folder.File(from).c_str(), m_folder.File(to).c_str(),
                   unsigned(error));
        return text;
    }

    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    TempFolder m_folder;
    HWND m_window = nullptr;
    std::vector<std::wstring> announced;
    std::vector<std::wstring> withdrawn;
};

TEST_F(RatingRenameFiles, ThePictureItsCompanionsAndItsSidecarAreRenamedTogether)
{
    Make({L"IMG_1.jpg", L"IMG_1.cr2", L"IMG_1.xmp"});
    // A camera's protected picture is read-only: it can be renamed all the same.
    ASSERT_TRUE(SetFileAttributesW(m_folder.File(L"IMG_1.cr2").c_str(), FILE_ATTRIBUTE_READONLY));
    MessageBoxRecorder boxes;
    ASSERT_TRUE(Rename(L"IMG_1", L"{3}IMG_1"));
    for (const wchar_t* name : {L"{3}IMG_1.jpg", L"{3}IMG_1.cr2", L"{3}IMG_1.xmp"}) EXPECT_TRUE(Exists(name)) << name;
    EXPECT_FALSE(Exists(L"IMG_1.jpg"));
    EXPECT_EQ((std::vector<std::wstring>{m_folder.File(L"{3}IMG_1.jpg"), m_folder.File(L"{3}IMG_1.cr2")}), announced)
        << "the sidecar is no picture of the list";
    EXPECT_TRUE(withdrawn.empty());
    EXPECT_TRUE(boxes.calls.empty());

    // A missing companion is skipped.
    ASSERT_TRUE(Rename(L"{3}IMG_1", L"IMG_1"));
    SetFileAttributesW(m_folder.File(L"IMG_1.cr2").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(m_folder.File(L"IMG_1.cr2").c_str());
    ASSERT_TRUE(Rename(L"IMG_1", L"{5}IMG_1"));
    EXPECT_TRUE(Exists(L"{5}IMG_1.jpg"));
    EXPECT_TRUE(Exists(L"{5}IMG_1.xmp"));
}

// A file of the new base name, whatever its extension, is another picture's: the renamed files would
// join that picture, and a later delete would take both.
TEST_F(RatingRenameFiles, ANameAnotherPictureHasMovesNothing)
{
    for (const wchar_t* taken : {L"{3}IMG_1.cr2", L"{3}IMG_1.tif", L"{3}img_1.XMP"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(taken)));
        Make({L"IMG_1.jpg", L"IMG_1.cr2", taken});
        MessageBoxRecorder boxes;
        EXPECT_FALSE(Rename(L"IMG_1", L"{3}IMG_1"));
        EXPECT_TRUE(Exists(L"IMG_1.jpg"));
        EXPECT_TRUE(Exists(L"IMG_1.cr2"));
        EXPECT_FALSE(Exists(L"{3}IMG_1.jpg"));
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(taken)));
        EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
        EXPECT_TRUE(announced.empty());
        DeleteFileW(m_folder.File(taken).c_str());
    }
}

// Each file is looked at before any moves: one that cannot be moved, or whose new path would be too
// long, keeps every file of the picture under its old name.
TEST_F(RatingRenameFiles, AFileThatCannotBeMovedKeepsThePictureAsItWas)
{
    Make({L"IMG_1.jpg", L"IMG_1.cr2", L"IMG_1.xmp"});
    {
        const UniqueHandle held = Hold(L"IMG_1.cr2");
        ASSERT_TRUE(held);
        MessageBoxRecorder boxes;
        EXPECT_FALSE(Rename(L"IMG_1", L"{3}IMG_1"));
        EXPECT_EQ(std::vector<std::wstring>({L"IMG_1.cr2", L"IMG_1.jpg", L"IMG_1.xmp"}), Files());
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(MoveFailed(L"IMG_1.cr2", L"{3}IMG_1.cr2", ERROR_SHARING_VIOLATION), boxes.calls[0].text);
        EXPECT_TRUE(announced.empty());
    }
    // Just short enough where it is, too long with the prefix.
    const std::wstring name(MAX_PATH - 2 - m_folder.Path().size() - 5, L'n');
    Make({name + L".jpg"});
    MessageBoxRecorder boxes;
    EXPECT_FALSE(Rename(name, L"{3}" + name));
    EXPECT_TRUE(Exists(name + L".jpg"));
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(MoveFailed(name + L".jpg", L"{3}" + name + L".jpg", ERROR_FILENAME_EXCED_RANGE), boxes.calls[0].text);
}

// A program opens the raw after the look and before its move: the picture moved already goes back,
// and the raw's new name, which never appeared, is withdrawn from the list's renames.
TEST_F(RatingRenameFiles, AMoveThatFailsPutsBackWhatWasMoved)
{
    Make({L"IMG_1.jpg", L"IMG_1.cr2", L"IMG_1.xmp"});
    UniqueHandle held;
    const auto holdTheRaw = [&](const std::wstring& path) {
        if (path == m_folder.File(L"{3}IMG_1.cr2")) held = Hold(L"IMG_1.cr2");
    };
    MessageBoxRecorder boxes;
    EXPECT_FALSE(Rename(L"IMG_1", L"{3}IMG_1", holdTheRaw));
    ASSERT_TRUE(held);
    EXPECT_EQ(std::vector<std::wstring>({L"IMG_1.cr2", L"IMG_1.jpg", L"IMG_1.xmp"}), Files());
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(MoveFailed(L"IMG_1.cr2", L"{3}IMG_1.cr2", ERROR_SHARING_VIOLATION), boxes.calls[0].text);
    EXPECT_EQ(std::vector<std::wstring>{m_folder.File(L"{3}IMG_1.cr2")}, withdrawn);
}

// The picture cannot go back either (a file of its old name appeared meanwhile): the user is told
// where it is.
TEST_F(RatingRenameFiles, AMoveBackThatFailsIsTold)
{
    Make({L"IMG_1.jpg", L"IMG_1.cr2"});
    UniqueHandle held;
    const auto holdTheRawAndTakeTheOldName = [&](const std::wstring& path) {
        if (path != m_folder.File(L"{3}IMG_1.cr2")) return;
        held = Hold(L"IMG_1.cr2");
        Make({L"IMG_1.jpg"});
    };
    MessageBoxRecorder boxes;
    EXPECT_FALSE(Rename(L"IMG_1", L"{3}IMG_1", holdTheRawAndTakeTheOldName));
    EXPECT_TRUE(Exists(L"{3}IMG_1.jpg"));
    EXPECT_TRUE(Exists(L"IMG_1.cr2"));
    ASSERT_EQ(2u, boxes.calls.size());
    EXPECT_EQ(MoveFailed(L"IMG_1.cr2", L"{3}IMG_1.cr2", ERROR_SHARING_VIOLATION), boxes.calls[0].text);
    EXPECT_EQ(MoveFailed(L"{3}IMG_1.jpg", L"IMG_1.jpg", ERROR_ALREADY_EXISTS), boxes.calls[1].text);
}

// IMG.tif and IMG.jpg listed as two pictures share IMG.xmp: the renamed one takes a copy, and the
// other keeps its sidecar. A rename that fails takes its copy back.
TEST_F(RatingRenameFiles, ASidecarAnotherPictureClaimsIsCopied)
{
    Make({L"IMG_1.jpg", L"IMG_1.xmp"});
    WriteBytes(m_folder.File(L"IMG_1.xmp"), {'<', 'x', '/', '>'});
    MessageBoxRecorder boxes;
    ASSERT_TRUE(Rename(L"IMG_1", L"{3}IMG_1", nullptr, true));
    EXPECT_TRUE(Exists(L"{3}IMG_1.jpg"));
    EXPECT_EQ(ReadBytes(m_folder.File(L"IMG_1.xmp")), ReadBytes(m_folder.File(L"{3}IMG_1.xmp")));
    EXPECT_TRUE(boxes.calls.empty());

    // The copy cannot be made: a file of its name appears after the look.
    const auto takeTheSidecarsName = [&](const std::wstring&) { Make({L"{5}IMG_1.xmp"}); };
    EXPECT_FALSE(Rename(L"{3}IMG_1", L"{5}IMG_1", takeTheSidecarsName, true));
    EXPECT_TRUE(Exists(L"{3}IMG_1.jpg"));
    EXPECT_TRUE(Exists(L"{3}IMG_1.xmp"));
    EXPECT_FALSE(Exists(L"{5}IMG_1.jpg"));
}
