// The real viewer dies of a fault while one of its modes runs: the crash report it leaves in its
// temporary folder tells the mode that runs, whether the command line started it (and the start
// clears the request) or the user did from the menu.
#include "Viewer/core/FrameMessages.h"
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/support/ScopedComApartment.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
constexpr DWORD kShowTimeoutMs = 30000;
// A minidump of the whole viewer takes several seconds under Wine.
constexpr DWORD kCrashTimeoutMs = 90000;
constexpr DWORD kCommandTimeoutMs = 20000;

struct RunningMode {
    const char* name;
    // The start-mode switch of the command line, or none.
    const wchar_t* startSwitch;
    // The menu command the user gives once the first picture shows, or 0.
    WORD menuCommand;
    DWORD autoModeActive, trackModeActive, tetheredModeActive;
};

const RunningMode kRunningModes[] = {
    {"SlideshowStartedFromTheCommandLine", L"-a:500", 0, 1, 0, 0},
    {"TrackModeStartedFromTheMenu", L"", ID_TRACK_MODE, 0, 1, 0},
    {"DeviceModeStartedFromTheMenu", L"", ID_DEVICE_MODE, 0, 0, 1},
};

// The lines of a UTF-16LE text file after its byte-order mark, without their CR LF.
std::vector<std::wstring> ReportLines(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class CrashReportProcess : public ViewerFixture, public testing::WithParamInterface<RunningMode> {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        for (int n = 1; n <= 3; ++n)
            WriteTestPicture(m_pictures.File(L"p" + std::to_wstring(n) + L".png"), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Rgba{BYTE(n * 60), 90, 160, 255})});
        // The slideshow goes round the folder for as long as the test needs; device mode watches
        // through image acquisition, whose manager the system has.
        StoreEarlierRun(false);
        SettingsKey(KEY_ALL_ACCESS).SetDword(L"ForceWIAOnWin6x", 1);
    }

    TempFolder m_pictures;
    TempFolder m_viewerTemp;
};
}  // namespace

TEST_P(CrashReportProcess, TellsTheModeThatRuns)
{
    const RunningMode& mode = GetParam();
    ViewerEnvironment environment = Environment();
    environment.tempFolder = m_viewerTemp.Path();
    const std::wstring arguments =
        std::wstring(mode.startSwitch) + (*mode.startSwitch ? L" " : L"") + Quoted(m_pictures.File(L"p1.png"));
    ViewerProcess viewer(arguments, environment);
    ASSERT_TRUE(viewer.Started());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(Log().WaitFor(L"shown", m_pictures.File(L"p1"), kShowTimeoutMs));
    if (mode.menuCommand) {
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(frame, WM_COMMAND, mode.menuCommand, 0, SMTO_NORMAL, kCommandTimeoutMs,
                                        &result));
    } else {
        // The next picture shows only once the slideshow runs.
        ASSERT_TRUE(Log().WaitFor(L"shown", m_pictures.File(L"p2"), kShowTimeoutMs));
    }

    ASSERT_TRUE(viewer.FaultOnNewThread());
    ASSERT_EQ(std::optional<DWORD>(DWORD(EXCEPTION_ACCESS_VIOLATION)), viewer.WaitForExit(kCrashTimeoutMs));
    std::vector<std::wstring> reports;
    for (const std::wstring& name : m_viewerTemp.FileNames())
        if (name.size() > 4 && name.ends_with(L".txt")) reports.push_back(name);
    ASSERT_EQ(1u, reports.size());
    const std::vector<std::wstring> lines = ReportLines(m_viewerTemp.File(reports[0]));
    std::vector<std::wstring> modeLines;
    for (const std::wstring& line : lines)
        if (line.find(L"ModeActive: ") != std::wstring::npos) modeLines.push_back(line);
    const std::vector<std::wstring> expected = {
        L"   TrackModeActive: " + std::to_wstring(mode.trackModeActive),
        L"   TetheredModeActive: " + std::to_wstring(mode.tetheredModeActive),
        L"   AutoModeActive: " + std::to_wstring(mode.autoModeActive),
    };
    EXPECT_EQ(expected, modeLines);
    EXPECT_EQ(1u, Log().Texts(L"launch").size()) << "Explorer is asked to show the files";
}

INSTANTIATE_TEST_SUITE_P(Modes, CrashReportProcess, testing::ValuesIn(kRunningModes),
                         [](const testing::TestParamInfo<RunningMode>& info) { return std::string(info.param.name); });
