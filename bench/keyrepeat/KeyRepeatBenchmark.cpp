// How long a user holding the "next" key waits for each picture, and how soon the viewer settles
// once the key is let go: the real viewer on a generated folder of camera JPEGs gets Page Down at 30
// and 60 presses per second, on the GDI+ and the Direct3D road, each with the decode wait abortable
// by the next key ("EnableAbortableImageLoading") off, as by default, and on. For each press, the
// time from the key to its picture shown in the view (the viewer's test log names each picture it
// shows, each it passes over because a later press was already waiting, and each whose decode failed
// and for which it shows its error picture): the median and 99th
// percentile; the pictures shown per second while the key was held; and how long after the key was
// let go the viewer had worked through every press and shown the last one, or that it had not
// within the time the benchmark waits. Beside it, in the same run, the time the platform's plain
// decoder takes for one such picture on one thread.
// Usage: bench_keyrepeat [pictures [width height]] (default 200 pictures of 6000 x 4000). Started
// without arguments (the full run) it holds the key for 10 s on every row and waits up to 15 s
// after; given a number of pictures (the quick run gives 40) it holds the key for 6 s, waits up to
// 10 s and leaves out the rows of 60 presses a second with the wait not abortable.
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/imaging/WicFactory.h"
#include "bench/support/CameraPictures.h"
#include "tests/process/ViewerProcess.h"
#include "tests/support/TestPaths.h"
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr DWORD StartTimeoutMs = 120000;
// Time for the prefetch window to fill after the first picture, as when a user looks at it first.
constexpr DWORD SettleMs = 5000;

// How long the key is held and how long the viewer is given afterwards to work through the presses.
struct Form {
    double pressSeconds;
    DWORD drainMs;
    // Rows of 60 presses a second also with the wait not abortable.
    bool fastRowsWaiting;
};
constexpr Form FullForm{10.0, 15000, true};
constexpr Form QuickForm{6.0, 10000, false};

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Median of three one-thread plain decodes of different pictures.
double PlainDecodeMs(const std::vector<std::wstring>& paths)
{
    std::vector<double> times;
    for (size_t i = 0; i < 3 && i < paths.size(); ++i) {
        const auto start = Clock::now();
        if (!DecodeWithPlatform(paths[i], false)) return 0;
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Watches the viewer's log on a thread of its own and stamps each press's outcome when its line
// appears: the picture shown, passed over, or failed.
class LogWatch {
public:
    explicit LogWatch(const std::wstring& logPath) : m_log(logPath), m_thread([this] { Watch(); }) {}
    ~LogWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    enum class Outcome { Shown, Passed, Failed };
    struct Event {
        Outcome outcome;
        std::wstring basePath;
        Clock::time_point at;
    };
    std::vector<Event> Taken()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    void Watch()
    {
        size_t read = 0;
        while (!m_stop) {
            const std::vector<std::wstring> lines = m_log.Lines();
            const auto now = Clock::now();
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                for (; read < lines.size(); ++read) {
                    const std::wstring& line = lines[read];
                    for (const auto& [prefix, outcome] :
                         {std::pair{L"shown\t", Outcome::Shown}, std::pair{L"passed\t", Outcome::Passed},
                          std::pair{L"failed\t", Outcome::Failed}})
                        if (line.starts_with(prefix)) m_events.push_back({outcome, line.substr(wcslen(prefix)), now});
                }
            }
            Sleep(1);
        }
    }

    ViewerLog m_log;
    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Result {
    size_t presses = 0, shown = 0, passed = 0, failed = 0, late = 0;
    double medianMs = 0, p99Ms = 0;
    double shownPerSecond = 0;
    // From the key let go until the viewer had worked through every press; negative when it had
    // not by the end of the wait, with the presses still left.
    double settledMs = -1;
    size_t left = 0;
    bool started = true;
};

std::wstring BasePath(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'.'));
}

// The viewer's settings of an earlier run: the road, the abortable wait, a list that wraps around,
// no beeps.
void StoreSettings(const std::wstring& settingsRoot, bool direct3D, bool abortable)
{
    RegKey key;
    key.Create(HKEY_CURRENT_USER, (settingsRoot + L"\\" + AppSettings::KeyPath).c_str(), KEY_ALL_ACCESS);
    key.SetDword(L"DisableHWA", direct3D ? 0 : 1);
    for (const wchar_t* name : {L"EnableRating", L"EnableLabelling", L"EnableUrgency", L"WrapImageList",
                                L"EnableFileNameInCaption", L"EnableExifAutoRotate", L"AutoHideMouseCursor"})
        key.SetDword(name, 1);
    key.SetDword(L"EnableMessageBeep", 0);
    key.SetDword(L"AutoHideTaskbar", 0);
    key.SetDword(L"EnableAbortableImageLoading", abortable ? 1 : 0);
}

// Every press the viewer has worked through (shown, passed over or failed) since the events before it.
size_t Worked(const std::vector<LogWatch::Event>& events, size_t before)
{
    return events.size() > before ? events.size() - before : 0;
}

void Measure(const std::vector<LogWatch::Event>& events, size_t before, const std::vector<Clock::time_point>& pressed,
             double rate, const std::vector<std::wstring>& paths, Result& result)
{
    const size_t count = pressed.size();
    const auto released = pressed.back();
    size_t shownHeld = 0;
    for (size_t e = before; e < events.size(); ++e) {
        switch (events[e].outcome) {
        case LogWatch::Outcome::Passed: ++result.passed; break;
        case LogWatch::Outcome::Failed: ++result.failed; break;
        case LogWatch::Outcome::Shown:
            if (events[e].at <= released) ++shownHeld;
            break;
        }
    }
    result.shownPerSecond = shownHeld / std::max(Milliseconds(released - pressed.front()) / 1000, 0.001);
    std::vector<double> waits;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring wanted = BasePath(paths[(i + 1) % paths.size()]);
        // The press's picture, shown after it and before a later press wanted it again.
        const size_t again = i + paths.size();
        const auto until = again < count ? pressed[again] : Clock::time_point::max();
        const auto found = std::find_if(events.begin() + before, events.end(), [&](const LogWatch::Event& e) {
            return e.outcome == LogWatch::Outcome::Shown && e.basePath == wanted && e.at >= pressed[i] && e.at < until;
        });
        if (found == events.end()) continue;
        const double ms = Milliseconds(found->at - pressed[i]);
        waits.push_back(ms);
        if (ms > 1000.0 / rate) ++result.late;
    }
    result.presses = count;
    result.shown = waits.size();
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        result.medianMs = waits[waits.size() / 2];
        result.p99Ms = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    }
}

Result Hold(const std::wstring& folder, const std::vector<std::wstring>& paths, const Form& form, bool direct3D,
            bool abortable, double rate)
{
    const std::wstring unique = UniqueName();
    const std::wstring settingsRoot = L"Software\\LumenfoldBench\\" + unique;
    StoreSettings(settingsRoot, direct3D, abortable);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring logPath = std::wstring(temp) + L"lumenfold-keyrepeat-" + unique + L".log";
    Result result;
    {
        ViewerProcess viewer(L"\"" + folder + L"\"", {UniqueUserName(), settingsRoot, logPath});
        const HWND frame = viewer.WaitForFrame(StartTimeoutMs);
        LogWatch watch(logPath);
        const ViewerLog log(logPath);
        if (!frame || !log.WaitFor(L"shown", BasePath(paths[0]), StartTimeoutMs)) {
            result.started = false;
        } else {
            Sleep(SettleMs);
            const size_t before = watch.Taken().size();
            const size_t count = size_t(rate * form.pressSeconds);
            std::vector<Clock::time_point> pressed;
            const auto start = Clock::now();
            for (size_t i = 0; i < count; ++i) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(i / rate)));
                pressed.push_back(Clock::now());
                // A held key: every press after the first says the key was down before.
                PostMessageW(frame, WM_KEYDOWN, VK_NEXT, i == 0 ? 1 : 0x40000001);
            }
            PostMessageW(frame, WM_KEYUP, VK_NEXT, 0xC0000001);
            // The wait ends as soon as the viewer has worked through every press.
            const auto drainEnd = pressed.back() + std::chrono::milliseconds(form.drainMs);
            std::vector<LogWatch::Event> events = watch.Taken();
            while (Worked(events, before) < count && Clock::now() < drainEnd) {
                Sleep(10);
                events = watch.Taken();
            }
            Measure(events, before, pressed, rate, paths, result);
            const size_t worked = Worked(events, before);
            if (worked >= count) {
                result.settledMs = std::max(0.0, Milliseconds(events[before + count - 1].at - pressed.back()));
            } else {
                result.left = count - worked;
            }
        }
    }
    DeleteFileW(logPath.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, settingsRoot.c_str());
    return result;
}
}

int wmain(int argc, wchar_t** argv)
{
    const CameraSetup setup = CameraSetupFromArguments(argc, argv);
    const Form& form = argc > 1 ? QuickForm : FullForm;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::wstring folder;
    const std::vector<std::wstring> paths = CameraFolder(setup, folder);
    if (paths.empty()) return 1;
    const double plainMs = PlainDecodeMs(paths);
    ReleaseWicFactory();

    std::wprintf(L"keyrepeat: %d JPEGs of %ux%u, Page Down held for %.0f s; plain decoder, one picture on one "
                 L"thread: %.0f ms\n",
                 setup.pictures, setup.width, setup.height, form.pressSeconds, plainMs);
    std::wprintf(L"%-9ls %9ls %9ls %8ls %8ls %8ls %7ls %10ls %10ls %6ls %8ls %22ls\n", L"road", L"abortable",
                 L"presses/s", L"presses", L"shown", L"passed", L"failed", L"median ms", L"p99 ms", L"late",
                 L"shown/s", L"settled after release");
    for (bool direct3D : {false, true})
        for (bool abortable : {false, true})
            for (double rate : {30.0, 60.0}) {
                if (rate > 30.0 && !abortable && !form.fastRowsWaiting) continue;
                const Result r = Hold(folder, paths, form, direct3D, abortable, rate);
                const wchar_t* road = direct3D ? L"Direct3D" : L"GDI+";
                const wchar_t* wait = abortable ? L"on" : L"off";
                if (!r.started) {
                    std::wprintf(L"%-9ls %9ls %9.0f   the viewer did not show the first picture\n", road, wait, rate);
                    continue;
                }
                wchar_t settled[64];
                if (r.settledMs >= 0)
                    swprintf(settled, 64, L"%.0f ms", r.settledMs);
                else
                    swprintf(settled, 64, L"not in %lu s, %zu left", form.drainMs / 1000, r.left);
                std::wprintf(L"%-9ls %9ls %9.0f %8zu %8zu %8zu %7zu %10.1f %10.1f %6zu %8.2f %22ls\n", road, wait,
                             rate, r.presses, r.shown, r.passed, r.failed, r.medianMs, r.p99Ms, r.late,
                             r.shownPerSecond, settled);
            }
    CoUninitialize();
    return 0;
}
