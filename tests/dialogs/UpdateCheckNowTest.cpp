/*
 * Tests the user's own "check now" for updates, `CheckForUpdatesNow`. Within a registry sandbox,
 * each run swaps message boxes and shell opens for recorders through a `ScopedModalSeam`. The
 * check itself is either a lambda that fills in a fixed time-to-live, version and description, or
 * a real fetch from a local HTTP server through `CheckFeedNow`. The tests then read what was
 * shown, what was opened, and what the settings key and the in-memory settings hold. A failure
 * shows an exclamation box and keeps the interval; no news stores the feed's time-to-live; a newer
 * version is offered with Yes and No.
 */
#include "Viewer/dialogs/UpdateCheckNow.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/UpdateChecker.h"
#include "Viewer/core/VersionInfo.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
class UpdateCheckNowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing resource module stops each test at once.
        ASSERT_TRUE(m_library.Loaded());
        // Creates the settings key in the sandbox, so the tests can preset and read its values
        // directly.
        m_settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_ALL_ACCESS);
        // The in-memory settings outlive each test, so they are saved here and put back in
        // `TearDown`; otherwise one test's new version would leak into the next.
        m_savedDescription = AppSettings::NewVersionDescription.Get();
        m_savedFlag = AppSettings::NewVersionAvailable;
    }
    void TearDown() override
    {
        AppSettings::NewVersionDescription.Set(m_savedDescription);
        AppSettings::NewVersionAvailable = m_savedFlag;
    }

    // Runs the button's check with a fake feed, answering every message box with answer.
    void CheckNow(HRESULT result, UINT ttl, const wchar_t* version, const wchar_t* description, int answer = IDNO)
    {
        // Out-parameters are set only for non-null arguments, so a null version or description
        // leaves whatever the caller passed in. The lambda captures by reference, which holds
        // because `CheckNowWith` runs the check before returning.
        CheckNowWith(
            [&](UINT& feedTtl, Bstr& latest, Bstr& text) {
                feedTtl = ttl;
                if (version) latest = Bstr(version);
                if (description) text = Bstr(description);
                return result;
            },
            answer);
    }

    void CheckNowWith(const UpdateCheck& check, int answer = IDNO)
    {
        // For this scope, each message box is recorded and answered with `answer`, and each shell
        // open is recorded by verb and file. The open returns 42, which is above 32, the threshold
        // `ShellExecute` uses for success.
        const ScopedModalSeam seam(ModalSeam{
            .messageBox =
                [&](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
                    messages.push_back({text, caption, type});
                    return answer;
                },
            .openWithShell =
                [&](HWND, const wchar_t* verb, const wchar_t* file, const wchar_t*, const wchar_t*, int) {
                    opened.push_back({verb, file});
                    return reinterpret_cast<HINSTANCE>(INT_PTR{42});
                }});
        CheckForUpdatesNow(nullptr, check);
    }

    RegistrySandbox m_sandbox;
    ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegKey m_settings;
    std::vector<ShownMessage> messages;
    std::vector<ShellOpen> opened;

private:
    Bstr m_savedDescription;
    bool m_savedFlag = false;
};
}

TEST_F(UpdateCheckNowTest, AFailedCheckSaysSoAndStillRecordsItsTime)
{
    m_settings.SetDword(L"UpdateCheckInterval", 77);
    // The clock is read first, so the recorded check time can be shown to be no earlier than the
    // call.
    const DWORD before = UpdateClockNow();
    CheckNow(HRESULT_FROM_WIN32(ERROR_TIMEOUT), 1440, nullptr, nullptr);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(LoadUiString(10114), messages[0].text);
    EXPECT_EQ(LoadUiString(10111), messages[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), messages[0].type);
    EXPECT_GE(m_settings.QueryDword(L"LastUpdateCheck").value_or(0), before);
    // The preset 77 must survive: the failing check's ttl of 1440 is ignored.
    EXPECT_EQ(77u, m_settings.QueryDword(L"UpdateCheckInterval").value_or(0)) << "a failure learns no interval";
}

TEST_F(UpdateCheckNowTest, NoNewerVersionStoresTheFeedsTimeToLive)
{
    // `S_FALSE` means no newer version; the 720 the feed gave becomes the stored interval.
    CheckNow(S_FALSE, 720, L"1.0.0.0", nullptr);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(LoadUiString(10113), messages[0].text);
    EXPECT_EQ(720u, m_settings.QueryDword(L"UpdateCheckInterval").value_or(0));
    EXPECT_TRUE(m_settings.QueryDword(L"LastUpdateCheck"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckNowTest, ANewerVersionIsOfferedAndYesOpensTheDownloadsPageForTheRunningVersion)
{
    CheckNow(S_OK, 60, L"5.3.21.7", L"Faster decoding.", IDYES);
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::wstring::npos, messages[0].text.find(L"5.03 (Build 021)"));
    EXPECT_NE(std::wstring::npos, messages[0].text.find(L"Faster decoding.\r\n\r\n"));
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION), messages[0].type);
    EXPECT_EQ(L"5.3.21.7", m_settings.QueryString(L"NewVersionAvailable").value_or(L""));
    EXPECT_EQ(L"Faster decoding.", m_settings.QueryString(L"NewVersionDescription").value_or(L""));
    EXPECT_TRUE(AppSettings::NewVersionAvailable);
    EXPECT_EQ(L"Faster decoding.", std::wstring(AppSettings::NewVersionDescription.Get().View()));

    // The page opened on Yes carries the running version, not the offered one, after `?curver=`.
    WORD major = 0, minor = 0, build = 0, revision = 0;
    GetAppVersion(&major, &minor, &build, &revision, nullptr, 0, nullptr);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(std::wstring(kDownloadsPage) + L"?curver=" + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." +
                  std::to_wstring(build) + L"." + std::to_wstring(revision),
              opened[0].file);
}

TEST_F(UpdateCheckNowTest, NoOpensNothing)
{
    CheckNow(S_OK, 60, L"5.3.21.7", nullptr, IDNO);
    EXPECT_TRUE(opened.empty());
    // With no description, the stored value is an empty string, not absent; the "absent" fallback
    // tells the two apart.
    EXPECT_EQ(L"", m_settings.QueryString(L"NewVersionDescription").value_or(L"absent"));
}

namespace {
std::string VersionText(const VersionParts& v)
{
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}
}

// The button's own check against a feed served here. The feed's newest release is this very build with
// a higher revision, under the element the user's check looks for first; its older element names this
// version. The start-up's check would read that older element and leave the revision out: no news.
TEST_F(UpdateCheckNowTest, TheUsersCheckTellsTheServerSoAndFindsANewerRevisionOfThisBuild)
{
    VersionParts running{};
    GetAppVersion(&running[0], &running[1], &running[2], &running[3], nullptr, 0, nullptr);
    VersionParts newer = running;
    ++newer[3];
    const std::wstring syndication(kAppSyndicationNamespace);
    // The namespace is narrowed to `char` one character at a time. The feed has a ttl of 1440, the
    // description "Fixes", the running version under `as:version` and the newer one under
    // `as:LatestVersion`.
    const std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:as=\"" +
                             std::string(syndication.begin(), syndication.end()) +
                             "\"><channel><ttl>1440</ttl><item><title>Lumenfold</title><description>Fixes</description>"
                             "<as:version>" + VersionText(running) + "</as:version><as:LatestVersion>" +
                             VersionText(newer) + "</as:LatestVersion></item></channel></rss>";
    // Every request gets a 200 with the same feed.
    LocalHttpServer server([&](const std::string&) { return HttpAnswer{200, "OK", feed}; });
    // A zero port means the server did not start, so there is nothing to fetch from.
    ASSERT_NE(0, server.Port());
    const std::wstring address = server.Address(L"/bin/versioninfo-en.rss");

    CheckNowWith([&](UINT& ttl, Bstr& latest, Bstr& description) {
        return CheckFeedNow(address, ttl, latest, description);
    });

    const std::vector<HttpRequestRecord> requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    // The user's check marks its request with a user agent ending in "/m".
    EXPECT_TRUE(requests[0].userAgent.ends_with("/m")) << requests[0].userAgent;
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION), messages[0].type) << "offered as newer";
    EXPECT_NE(std::wstring::npos, messages[0].text.find(L"Fixes\r\n\r\n"));
    const std::string stored = VersionText(newer);
    // The stored version must be the newer revision read from `as:LatestVersion`.
    EXPECT_EQ(std::wstring(stored.begin(), stored.end()), m_settings.QueryString(L"NewVersionAvailable").value_or(L""));
    EXPECT_EQ(1440u, m_settings.QueryDword(L"UpdateCheckInterval").value_or(0));
}

// A server with nothing new since the last check sends no feed, and so no time-to-live: the stored
// interval stays, where 0 would have ended the automatic checks.
TEST_F(UpdateCheckNowTest, NotModifiedKeepsTheStoredInterval)
{
    m_settings.SetDword(L"UpdateCheckInterval", 10080);
    // A 304 with an empty body: the check must report no newer version, keep the preset 10080 and
    // still record the time of the check.
    LocalHttpServer server([](const std::string&) { return HttpAnswer{304, "Not Modified", ""}; });
    ASSERT_NE(0, server.Port());
    const std::wstring address = server.Address(L"/bin/versioninfo-en.rss");

    CheckNowWith([&](UINT& ttl, Bstr& latest, Bstr& description) {
        return CheckFeedNow(address, ttl, latest, description);
    });

    ASSERT_EQ(1u, server.Requests().size());
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(LoadUiString(10113), messages[0].text) << "no newer version";
    EXPECT_EQ(10080u, m_settings.QueryDword(L"UpdateCheckInterval").value_or(0));
    EXPECT_TRUE(m_settings.QueryDword(L"LastUpdateCheck"));
}
