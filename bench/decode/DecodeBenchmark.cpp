// How fast the decode pipeline turns camera JPEGs (24 megapixels unless told) into bitmaps on 1, 2,
// 4 and 8 threads, beside the platform's plain decoder doing nothing but decode the same files (into
// fresh memory each time, into memory kept per thread, and decoding and converting to the display's
// format), so that the pipeline's own overhead shows as a ratio. The pipeline runs twice: making a
// new bitmap for each picture, and as the engine runs it, taking the bitmap of a released picture
// from the engine's set of decode targets. The kept memory of both roads that keep it stays from one
// run to the next, so that their fastest run shows a folder after its first few pictures, when every
// decode finds a store of its size (a run alone gives each thread only a few decodes, the first of
// them into fresh memory). Generates its pictures itself in the temporary folder.
// Usage: bench_decode [width height [threads [road]]] (default 6000 x 4000 on 1, 2, 4 and 8 threads);
// a road (plain, kept, convert, pipeline, targets) runs that road alone, for a profiler.
#include "bench/support/CameraPictures.h"
#include "Viewer/core/DecodeThreadContext.h"
#include "Viewer/core/GdiPlus.h"
#include "Viewer/engine/decode/DecodeTargetSet.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/primitives/ProcessorLevel.h"
#include <windows.h>
#include <wincodec.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int PictureCount = 8;
constexpr int DecodesPerRun = 16;
// Each road is timed this many times, the roads in turn, and the fastest run counts: other work on
// the machine only ever slows a run down.
constexpr int Repetitions = 3;

// What one decoding thread keeps between its decodes.
struct ThreadState {
    DecodeThreadContext& context;
    std::vector<BYTE>& kept;
};

// The pipeline as the engine's workers run it: software road, histogram and orientation, no
// downscale. The bitmap is released as an eviction releases it: to the context's decode targets
// when it has them, else freed.
bool DecodeThroughPipeline(ThreadState& state, const std::wstring& path)
{
    Gdiplus::Bitmap* bitmap = nullptr;
    ImageInfo info;
    const HRESULT hr = LoadToBitmap(&state.context, path.c_str(), 0, &bitmap, nullptr, nullptr, false, false, true,
                                    &info, nullptr, 0);
    std::unique_ptr<Gdiplus::Bitmap> owned(bitmap);
    if (DecodeTargets* targets = state.context.Targets()) targets->GiveBitmap(std::move(owned));
    return hr == S_OK;
}

bool DecodePlain(ThreadState&, const std::wstring& path)
{
    return DecodeWithPlatform(path, false);
}

bool DecodePlainKept(ThreadState& state, const std::wstring& path)
{
    return DecodeWithPlatform(path, false, &state.kept);
}

bool DecodeAndConvert(ThreadState&, const std::wstring& path)
{
    return DecodeWithPlatform(path, true);
}

using DecodeFunction = std::function<bool(ThreadState&, const std::wstring&)>;

// What the roads that keep memory keep between runs of one thread count: a buffer per thread, and
// the decode targets, as many as the engine keeps for as many workers.
struct KeptMemory {
    explicit KeptMemory(int threadCount) : buffers(size_t(threadCount))
    {
        targets.SetCapacity(size_t(threadCount) + 1);
    }
    std::vector<std::vector<BYTE>> buffers;
    CDecodeTargetSet targets;
};

// Seconds for DecodesPerRun decodes spread over the threads; negative when a decode failed.
// targets: the decode targets the threads' contexts hand to the pipeline, or null.
double Run(const std::vector<std::wstring>& paths, int threadCount, const DecodeFunction& decode, KeptMemory& kept,
           CDecodeTargetSet* targets = nullptr)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                DecodeThreadContext context(nullptr, targets);
                ThreadState state{context, kept.buffers[size_t(t)]};
                for (int i; (i = next++) < DecodesPerRun;)
                    if (!decode(state, paths[size_t(i) % paths.size()])) failed = true;
            }
            CoUninitialize();
        });
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed ? -1.0 : seconds;
}

void PrintRow(const wchar_t* road, int threads, double seconds, const CameraSetup& setup)
{
    if (seconds < 0) {
        std::wprintf(L"%-12ls %7d   decode failed\n", road, threads);
        return;
    }
    const double pictures = DecodesPerRun / seconds;
    std::wprintf(L"%-12ls %7d %12.2f %12.1f\n", road, threads, pictures,
                 pictures * setup.width * setup.height / 1e6);
}
}

int wmain(int argc, wchar_t** argv)
{
    CameraSetup setup;
    setup.pictures = PictureCount;
    if (argc > 2) {
        setup.width = UINT(std::max(16, _wtoi(argv[1])));
        setup.height = UINT(std::max(16, _wtoi(argv[2])));
    }
    std::vector<int> threadCounts = {1, 2, 4, 8};
    if (argc > 3) threadCounts = {std::clamp(_wtoi(argv[3]), 1, 64)};
    const std::wstring only = argc > 4 ? argv[4] : L"";

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    GdiPlusAcquire();
    // The histogram counting runs the bodies of this processor, as in the viewer.
    InitPrimitivesCpuDispatch();
    std::wstring folder;
    const std::vector<std::wstring> paths = CameraFolder(setup, folder);
    if (paths.empty()) return 1;

    std::wprintf(L"decode: %d decodes of %ux%u JPEGs per run, the fastest of %d runs\n", DecodesPerRun, setup.width,
                 setup.height, Repetitions);
    std::wprintf(L"%-12ls %7ls %12ls %12ls\n", L"road", L"threads", L"pictures/s", L"MP/s");
    struct Times {
        int threads;
        double plain, kept, converted, pipeline, engine;
    };
    std::vector<Times> times;
    // A failed run (negative) stays failed; a road not run shows as failed.
    auto fastest = [](double best, double seconds) { return best < 0 || seconds < 0 ? -1.0 : std::min(best, seconds); };
    auto road = [&](const wchar_t* name, double best, auto run) { return only.empty() || only == name ? fastest(best, run()) : -1.0; };
    for (int threads : threadCounts) {
        Times t = {threads, 1e300, 1e300, 1e300, 1e300, 1e300};
        KeptMemory kept(threads);
        for (int r = 0; r < Repetitions; ++r) {
            t.plain = road(L"plain", t.plain, [&] { return Run(paths, threads, DecodePlain, kept); });
            t.kept = road(L"kept", t.kept, [&] { return Run(paths, threads, DecodePlainKept, kept); });
            t.converted = road(L"convert", t.converted, [&] { return Run(paths, threads, DecodeAndConvert, kept); });
            t.pipeline = road(L"pipeline", t.pipeline, [&] { return Run(paths, threads, DecodeThroughPipeline, kept); });
            t.engine = road(L"targets", t.engine,
                            [&] { return Run(paths, threads, DecodeThroughPipeline, kept, &kept.targets); });
        }
        PrintRow(L"plain WIC", threads, t.plain, setup);
        PrintRow(L"plain kept", threads, t.kept, setup);
        PrintRow(L"+convert", threads, t.converted, setup);
        PrintRow(L"pipeline", threads, t.pipeline, setup);
        PrintRow(L"kept targets", threads, t.engine, setup);
        times.push_back(t);
    }
    std::wprintf(L"\ntime over plain WIC (fresh memory each decode), plain kept (memory kept per thread)\n");
    std::wprintf(L"%7ls %18ls %18ls %18ls %18ls\n", L"threads", L"pipeline / plain", L"kept tgt / plain",
                 L"kept tgt / kept", L"pipeline / +conv");
    // A failed run has no time: its ratios are shown as 0.
    auto ratio = [](double seconds, double reference) { return seconds > 0 && reference > 0 ? seconds / reference : 0.0; };
    for (const Times& t : times)
        std::wprintf(L"%7d %18.2f %18.2f %18.2f %18.2f\n", t.threads, ratio(t.pipeline, t.plain),
                     ratio(t.engine, t.plain), ratio(t.engine, t.kept), ratio(t.pipeline, t.converted));

    ReleaseWicFactory();
    GdiPlusRelease();
    CoUninitialize();
    return 0;
}
