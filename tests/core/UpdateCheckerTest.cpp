// The update check against a feed served by the test itself on 127.0.0.1.
#include "Framework/ComErrorInfo.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/UpdateChecker.h"
#include "Viewer/core/UpdateSchedule.h"
#include "Viewer/core/VersionInfo.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RegistrySandbox.h"
#include <gtest/gtest.h>
#include <psapi.h>
#include <algorithm>
#include <string>

namespace {
constexpr wchar_t FeedPath[] = L"/bin/versioninfo-en.rss";

// Reads the four parts of the running program's version, so the tests never name a fixed version.
VersionParts Running()
{
    VersionParts running{};
    GetAppVersion(&running[0], &running[1], &running[2], &running[3], nullptr, 0, nullptr);
    return running;
}

// The running version with one part raised by one: 0 major, 3 revision.
std::string Raised(size_t part)
{
    VersionParts v = Running();
    ++v[part];
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::string RunningText()
{
    const VersionParts v = Running();
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// Each byte becomes one wide character of the same value, which is right for the ASCII text these
// tests build.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

struct FeedParts {
    std::string version;
    std::string latest;  // the newest release element; left out when empty
    std::string ttl = "<ttl>1440</ttl>";
    std::string namespaceUri = "http://updates.brenholt.example/schemas/appsyn.xsd";
    std::string description = "<description>Faster stepping</description>";
};

// The item carries the description, then the version elements that are given. The channel's ttl
// goes before the item.
std::string Feed(const FeedParts& p)
{
    std::string item = "<item><title>Lumenfold</title>" + p.description;
    if (!p.version.empty()) item += "<as:version>" + p.version + "</as:version>";
    if (!p.latest.empty()) item += "<as:LatestVersion>" + p.latest + "</as:LatestVersion>";
    item += "</item>";
    // The "as" prefix is bound to namespaceUri, so a test can change which namespace form the feed
    // declares.
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:as=\"" + p.namespaceUri + "\"><channel>" + p.ttl +
           item + "</channel></rss>";
}

class UpdateCheck : public testing::Test {
protected:
    void SetUp() override
    {
        // COM is started on this thread for each test and stopped again in TearDown, and every
        // check runs in between.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The language code shows up as "-en" in the user agent. An empty edition code leaves the
        // edition out.
        LanguageResources::LanguageCode = L"EN";
        LanguageResources::EditionCode = L"";
    }
    void TearDown() override
    {
        LanguageResources::LanguageCode.Free();
        LanguageResources::EditionCode.Free();
        CoUninitialize();
    }

    // Serves answer at the feed's path and runs one check against it.
    HRESULT Check(const HttpAnswer& answer, bool manual, bool ignoreRevision)
    {
        // Each call has its own server, which lives only for this check, so the requests it
        // records belong to this check alone.
        LocalHttpServer server([&](const std::string&) { return answer; });
        EXPECT_NE(0, server.Port());
        CUpdateChecker checker(server.Address(FeedPath));
        Bstr latest, description;
        // Set to a known value before each call, so a value read afterwards shows what the check
        // wrote.
        ttl = 7;
        const HRESULT hr = checker.CheckForUpdate(&ttl, &latest, manual, ignoreRevision, &description);
        version = std::wstring(latest.View());
        this->description = std::wstring(description.View());
        // Cleared on success, so an error text from an earlier call in the same test never
        // lingers.
        error = FAILED(hr) ? TakeErrorDescription() : L"";
        requests = server.Requests();
        address = server.Address(FeedPath);
        return hr;
    }

    UINT ttl = 0;
    std::wstring version, description, error, address;
    std::vector<HttpRequestRecord> requests;
};

TEST_F(UpdateCheck, ANewerVersionIsFoundWithItsDescriptionAndTimeToLive)
{
    EXPECT_EQ(S_OK, Check({200, "OK", Feed({Raised(0)})}, false, true));
    EXPECT_EQ(Wide(Raised(0)), version);
    EXPECT_EQ(L"Faster stepping", description);
    EXPECT_EQ(1440u, ttl);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET /bin/versioninfo-en.rss HTTP/1.1", requests[0].requestLine);
    // The user agent carries the running version and the language code in lower case.
    EXPECT_EQ("Lumenfold64/" + RunningText() + "-en", requests[0].userAgent);
}

TEST_F(UpdateCheck, TheManualCheckSaysSoAndNamesTheEdition)
{
    LanguageResources::EditionCode = L"OEM1";
    EXPECT_EQ(S_FALSE, Check({200, "OK", Feed({RunningText()})}, true, false));
    ASSERT_EQ(1u, requests.size());
    // A manual check adds the edition after the language and ends with "/m".
    EXPECT_EQ("Lumenfold64/" + RunningText() + "-en-OEM1/m", requests[0].userAgent);
}

struct VersionCase {
    const char* name;
    std::string version;  // as:version
    std::string latest;   // as:LatestVersion
    bool manual;
    bool ignoreRevision;
    HRESULT expected;
    std::string expectedVersion;
};

// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

// Reuses the Check helper and the COM and language setup of UpdateCheck for each case.
class UpdateVersions : public UpdateCheck, public testing::WithParamInterface<VersionCase> {};

TEST_P(UpdateVersions, AreComparedPartByPart)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(c.expected, Check({200, "OK", Feed({c.version, c.latest})}, c.manual, c.ignoreRevision));
    EXPECT_EQ(Wide(c.expectedVersion), version);
}

// Each case is named by its own name field. Raised(3) is found at start-up, where the revision is
// ignored, yet it is still reported back with S_FALSE. A manual check reads as:LatestVersion when
// it is there. A start-up check reads only as:version. A lone "999" is compared as 999.0.0.0.
INSTANTIATE_TEST_SUITE_P(
    UpdateCheck, UpdateVersions,
    testing::Values(VersionCase{"Same", RunningText(), "", false, true, S_FALSE, RunningText()},
                    VersionCase{"NewerBuild", Raised(2), "", false, true, S_OK, Raised(2)},
                    VersionCase{"RevisionOnlyAtStartUp", Raised(3), "", false, true, S_FALSE, Raised(3)},
                    VersionCase{"RevisionOnlyByHand", Raised(3), "", true, false, S_OK, Raised(3)},
                    VersionCase{"ManualPrefersTheLatestElement", RunningText(), Raised(1), true, false, S_OK, Raised(1)},
                    VersionCase{"StartUpReadsOnlyTheVersionElement", RunningText(), Raised(1), false, true, S_FALSE,
                                RunningText()},
                    VersionCase{"ManualFallsBackToTheVersionElement", Raised(0), "", true, false, S_OK, Raised(0)},
                    VersionCase{"PartsNotGivenCountAsZero", "999", "", false, true, S_OK, "999"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// The comparison goes part by part from the first part. A shorter text counts its missing parts as
// zero, so "4.2" is older than 4.2.17.3. An empty, non-numeric or null text is never newer.
TEST(UpdateVersion, IsNewerByTheFirstPartThatDiffers)
{
    const VersionParts running{4, 2, 17, 3};
    struct { const wchar_t* text; bool ignoreRevision; bool newer; } cases[] = {
        {L"4.2.17.3", false, false}, {L"4.2.17.4", false, true},  {L"4.2.17.4", true, false},
        {L"4.2.18.0", true, true},   {L"4.3.0.0", true, true},    {L"5.0.0.0", true, true},
        {L"3.99.99.99", false, false}, {L"4.1.99.99", false, false}, {L"4.2.16.99", false, false},
        {L"4.2", false, false},      {L"5", true, true},          {L"", false, false},
        {L"version", false, false},  {nullptr, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.newer, IsNewerVersion(c.text, running, c.ignoreRevision))
            << testing::PrintToString(c.text ? c.text : L"(null)") << " ignoring revision " << c.ignoreRevision;
}

TEST_F(UpdateCheck, TheShorterNamespaceFormIsAcceptedToo)
{
    FeedParts parts{Raised(0)};
    // The same namespace without its ".xsd" ending must still find the version element.
    parts.namespaceUri = "http://updates.brenholt.example/schemas/appsyn";
    EXPECT_EQ(S_OK, Check({200, "OK", Feed(parts)}, false, true));
    EXPECT_EQ(Wide(Raised(0)), version);
}

TEST_F(UpdateCheck, NotModifiedIsNoNewsAndOtherStatusesAreReported)
{
    // A 304 answer is not an error: it returns S_FALSE and no version.
    EXPECT_EQ(S_FALSE, Check({304, "Not Modified", ""}, false, true));
    EXPECT_EQ(L"", version);

    EXPECT_EQ(E_FAIL, Check({404, "Not Found", "gone"}, false, true));
    // The error text holds the status, the reason phrase and the feed's address.
    EXPECT_EQ(L"CUpdateChecker::CheckForUpdate(181) : HTTP 404 :: Not Found :: " + address, error);

    // With no reason phrase, the text stops after the status number.
    EXPECT_EQ(E_FAIL, Check({404, "", "gone"}, false, true));
    EXPECT_EQ(L"CUpdateChecker::CheckForUpdate(181) : HTTP 404", error);
}

TEST_F(UpdateCheck, BrokenFeedsFailWithTheirReport)
{
    // A cut-off document fails with a parsing report. Only the start of the report is checked,
    // because the code after "0x" comes from the parser.
    EXPECT_EQ(E_FAIL, Check({200, "OK", "<rss><channel>"}, false, true));
    EXPECT_EQ(0u, error.rfind(L"CUpdateChecker::CheckForParsingError(245) : XML Parsing Error 0x", 0))
        << testing::PrintToString(error);

    // An empty version leaves the as:version element out entirely, and the error names the missing
    // node.
    EXPECT_EQ(E_FAIL, Check({200, "OK", Feed({""})}, false, true));
    EXPECT_EQ(L"Unexpected data format. The node \"/rss/channel/item/as:version\" was not found in XML document.",
              error);

    FeedParts noTtl{Raised(0)};
    noTtl.ttl = "";
    EXPECT_EQ(E_FAIL, Check({200, "OK", Feed(noTtl)}, false, true));
    EXPECT_EQ(L"Unexpected data format. The node \"/rss/channel/ttl\" was not found in XML document.", error);
}

// A ttl that is not a number still lets the check succeed, with zero minutes.
TEST_F(UpdateCheck, ATimeToLiveThatIsNoNumberReadsAsZero)
{
    FeedParts parts{Raised(0)};
    parts.ttl = "<ttl>daily</ttl>";
    EXPECT_EQ(S_OK, Check({200, "OK", Feed(parts)}, false, true));
    EXPECT_EQ(0u, ttl);
}

TEST_F(UpdateCheck, WithoutAFeedOrAPlaceForTheVersionNothingIsAsked)
{
    Bstr latest;
    UINT minutes = 0;
    // An empty feed address fails with E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, CUpdateChecker(L"").CheckForUpdate(&minutes, &latest, false, true, nullptr));

    LocalHttpServer server([](const std::string&) { return HttpAnswer{200, "OK", Feed({"1.0.0.0"})}; });
    // A null place for the version fails with E_FAIL, even though the server offers a valid feed.
    EXPECT_EQ(E_FAIL, CUpdateChecker(server.Address(FeedPath)).CheckForUpdate(&minutes, nullptr, false, true, nullptr));
}

TEST_F(UpdateCheck, ARefusedConnectionFails)
{
    // The server's scope ends before the check runs, so the check connects to a port its server
    // has already given up.
    unsigned short closedPort = 0;
    {
        LocalHttpServer server([](const std::string&) { return HttpAnswer{}; });
        closedPort = server.Port();
    }
    Bstr latest;
    UINT minutes = 0;
    CUpdateChecker checker(L"http://127.0.0.1:" + std::to_wstring(closedPort) + FeedPath);
    EXPECT_TRUE(FAILED(checker.CheckForUpdate(&minutes, &latest, false, true, nullptr)));
}

// The feed is read as UTF-8, with or without its mark, or as UTF-16 after its mark.
TEST_F(UpdateCheck, TheFeedIsReadInItsEncoding)
{
    FeedParts parts{Raised(0)};
    parts.description = "<description>Schnelleres Bl@ttern</description>";
    // The '@' stands in for the umlaut until after the widening, since Wide maps only single
    // bytes. It is then replaced by its two UTF-8 bytes in one copy and by one UTF-16 unit in the
    // other.
    std::string utf8 = Feed(parts);
    std::wstring utf16 = L"\xFEFF" + Wide(utf8);
    utf8.replace(utf8.find('@'), 1, "\xC3\xA4");
    utf16.replace(utf16.find(L'@'), 1, L"\u00E4");
    // Takes the raw storage of the wide string, the 0xFEFF mark included, as the UTF-16 body.
    const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(wchar_t));
    for (const std::string& body : {utf8, "\xEF\xBB\xBF" + utf8, utf16Bytes}) {
        EXPECT_EQ(S_OK, Check({200, "OK", body}, false, true));
        EXPECT_EQ(L"Schnelleres Bl\u00E4ttern", description);
    }
}

// The most memory this process has ever had committed. (Wine reports it a page lower now and then.)
SIZE_T PeakCommitted()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    // Windows fills in the counters only when cb is set to their size. PeakPagefileUsage is the
    // peak of committed private memory.
    return counters.PeakPagefileUsage;
}

// A server gone wrong answers with far more than a feed: one declaring its length, one that never
// ends. The check gives up at its bound, saying why, and the viewer's memory grows by no more than a
// little while the answer streams in (measured after a first check has loaded what a check needs).
TEST_F(UpdateCheck, AnAnswerBeyondTheBoundIsGivenUpWithoutGrowingMemory)
{
    // A first, ordinary check runs before any measuring, so the allocations a check makes only
    // once do not count as growth.
    ASSERT_EQ(S_OK, Check({200, "OK", Feed({Raised(0)})}, false, true));
    // The padding is a comment of exactly 65536 bytes: 4 for "<!--", 65529 dashes and 3 for "-->".
    const std::string padding = "<!--" + std::string(64 * 1024 - 7, '-') + "-->";
    // The "declared" answer is 128 copies of the padding, so 128 × 65536 bytes = 8 MB, and its
    // length is sent ahead. The "just over" answer is a valid feed followed by kMaxUpdateFeedBytes
    // blanks, which is over the bound by the feed's own length.
    struct {
        const char* name;
        HttpAnswer answer;
    } answers[] = {
        {"declared", {200, "OK", padding, "", 128}},   // 8 MB, its length sent ahead
        {"endless", {200, "OK", padding, "", 0}},      // never ends, no length
        {"just over", {200, "OK", Feed({Raised(0)}) + std::string(kMaxUpdateFeedBytes, ' '), ""}},
    };
    // All three answers must fail with ERROR_FILE_TOO_LARGE while the peak grows by less than
    // this.
    constexpr SIZE_T AllowedGrowth = 8 * 1024 * 1024;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        const SIZE_T before = PeakCommitted();
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), Check(a.answer, false, true));
        // std::max keeps the unsigned difference from wrapping when the peak is reported lower
        // than before.
        EXPECT_LT(std::max(PeakCommitted(), before) - before, AllowedGrowth);
        EXPECT_EQ(L"CUpdateChecker::CheckForUpdate(181) : The answer is larger than 65536 bytes :: " + address, error);
        EXPECT_EQ(L"", version);
    }
}

TEST_F(UpdateCheck, ALongDescriptionIsCut)
{
    FeedParts parts{Raised(0)};
    // A description three times the bound must come back as exactly its first
    // kMaxUpdateDescriptionChars characters.
    const std::wstring longText(3 * kMaxUpdateDescriptionChars, L'x');
    parts.description = "<description>" + std::string(longText.begin(), longText.end()) + "</description>";
    EXPECT_EQ(S_OK, Check({200, "OK", Feed(parts)}, false, true));
    EXPECT_EQ(longText.substr(0, kMaxUpdateDescriptionChars), description);
}

TEST(UpdateClock, CountsWholeMinutesSinceItsStart)
{
    // The clock counts only whole minutes, and this first time reads as minute 1.
    SYSTEMTIME time{2007, 11, 0, 30, 2, 2, 36, 0};
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    EXPECT_EQ(1u, UpdateClockFrom(file));
    // The second time is 366 days after the first, less 60.001 seconds. The clock reads it as one
    // minute short of 366 whole days, so a millisecond decides which way the count is truncated.
    time = {2008, 11, 0, 30, 2, 1, 35, 999};  // a leap year later, less a millisecond
    SystemTimeToFileTime(&time, &file);
    EXPECT_EQ(366u * 24 * 60 - 1, UpdateClockFrom(file));
}

// ---- The start-up's bookkeeping -------------------------------------------------------------

class StartupUpdate : public UpdateCheck {
protected:
    void SetUp() override
    {
        UpdateCheck::SetUp();
        // Opens the key the start-up step reads and writes. Members are destroyed in reverse
        // order, so settings is closed before sandbox goes.
        ASSERT_EQ(ERROR_SUCCESS, settings.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Brenholt\\Lumenfold"));
    }
    // An installed version equal to the running one marks this as a later start of the same
    // version, so the step goes on to its timing.
    void StoreInstalledVersion() { settings.SetString(L"InstalledVersion", Wide(RunningText())); }
    // Runs the start-up's step against a server answering answer; returns how many requests it made.
    size_t RunAt(DWORD now, const HttpAnswer& answer)
    {
        // The number of requests the server recorded shows whether the step ran a check at all.
        LocalHttpServer server([&](const std::string&) { return answer; });
        result = RunDueUpdateCheck(settings, now, server.Address(FeedPath));
        return server.Requests().size();
    }

    RegistrySandbox sandbox;
    RegKey settings;
    StartupUpdateResult result;
};

TEST_F(StartupUpdate, TheFirstStartOfAVersionRecordsItAndChecksNothing)
{
    settings.SetString(L"InstalledVersion", L"3.1.0.0");
    settings.SetString(L"NewVersionAvailable", L"9.9.9.9");
    settings.SetString(L"NewVersionDescription", L"old news");
    // When the stored version differs, the step makes no request. It stores the running version,
    // sets the last check to now, sets the interval to 10080 minutes (7 × 1440) and removes the
    // stale news.
    EXPECT_EQ(0u, RunAt(5000, {200, "OK", Feed({Raised(0)})}));
    EXPECT_EQ(Wide(RunningText()), settings.QueryString(L"InstalledVersion"));
    EXPECT_EQ(5000u, settings.QueryDword(L"LastUpdateCheck"));
    EXPECT_EQ(10080u, settings.QueryDword(L"UpdateCheckInterval"));
    EXPECT_FALSE(settings.QueryString(L"NewVersionAvailable"));
    EXPECT_FALSE(settings.QueryString(L"NewVersionDescription"));
    EXPECT_FALSE(result.newVersionAvailable);
}

TEST_F(StartupUpdate, ADueCheckRecordsTheNewVersionAndTheFeedsInterval)
{
    StoreInstalledVersion();
    settings.SetDword(L"LastUpdateCheck", 1000);
    settings.SetDword(L"UpdateCheckInterval", 60);
    // A check is due once now minus the last check reaches the interval: 1059 − 1000 = 59 is below
    // 60, while 1060 − 1000 = 60 is due.
    EXPECT_EQ(0u, RunAt(1059, {200, "OK", Feed({Raised(0)})})) << "not due one minute early";
    EXPECT_EQ(1u, RunAt(1060, {200, "OK", Feed({Raised(0)})}));
    EXPECT_TRUE(result.newVersionAvailable);
    EXPECT_EQ(L"Faster stepping", result.description.View());
    EXPECT_EQ(Wide(Raised(0)), settings.QueryString(L"NewVersionAvailable"));
    EXPECT_EQ(L"Faster stepping", settings.QueryString(L"NewVersionDescription"));
    // After a successful check, the feed's ttl of 1440 becomes the new interval.
    EXPECT_EQ(1440u, settings.QueryDword(L"UpdateCheckInterval"));
    EXPECT_EQ(1060u, settings.QueryDword(L"LastUpdateCheck"));
}

// A feed with a huge description leaves a description of a bounded length in the settings, where it
// stays until the next version runs.
TEST_F(StartupUpdate, ALongDescriptionIsStoredCut)
{
    StoreInstalledVersion();
    settings.SetDword(L"LastUpdateCheck", 0);
    settings.SetDword(L"UpdateCheckInterval", 60);
    FeedParts parts{Raised(0)};
    // 40 KB of description keeps the whole answer under the feed bound, so the check succeeds and
    // only the description is cut.
    parts.description = "<description>" + std::string(40 * 1024, 'x') + "</description>";
    EXPECT_EQ(1u, RunAt(100, {200, "OK", Feed(parts)}));
    ASSERT_TRUE(result.newVersionAvailable);
    EXPECT_EQ(std::wstring(kMaxUpdateDescriptionChars, L'x'), settings.QueryString(L"NewVersionDescription"));
    EXPECT_EQ(kMaxUpdateDescriptionChars, result.description.Length());
}

TEST_F(StartupUpdate, AFailedCheckRecordsOnlyItsTimeAndIntervalZeroNeverChecks)
{
    StoreInstalledVersion();
    settings.SetDword(L"LastUpdateCheck", 0);
    settings.SetDword(L"UpdateCheckInterval", 60);
    // A 404 answer still sets the last check to 100, but the interval stays 60 and no news is
    // stored.
    EXPECT_EQ(1u, RunAt(100, {404, "Not Found", ""}));
    EXPECT_EQ(100u, settings.QueryDword(L"LastUpdateCheck"));
    EXPECT_EQ(60u, settings.QueryDword(L"UpdateCheckInterval"));
    EXPECT_FALSE(settings.QueryString(L"NewVersionAvailable"));

    // An interval of zero turns the check off: even at minute 100000 no request is made.
    settings.SetDword(L"UpdateCheckInterval", 0);
    EXPECT_EQ(0u, RunAt(100000, {200, "OK", Feed({Raised(0)})}));
}
}  // namespace
