// What a damaged PNG costs beside the same picture undamaged, in the same run: a PNG crowded with
// text chunks before its image data (a broken exporter's 100,000, 1.5 MB of them) and a large PNG
// whose second half is zeros (an interrupted copy). Each file is decoded through the pipeline as the
// decode workers run it (software road, an ImageInfo, orientation on) and has its capture date read
// as the list thread reads it when sorting by date; each time is the fastest of three.
// Usage: bench_pngchunks
#include "Viewer/core/DecodeThreadContext.h"
#include "Viewer/core/GdiPlus.h"
#include "Viewer/engine/list/ImageList.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/primitives/ProcessorLevel.h"
#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/TestPaths.h"
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int Repetitions = 3;
// A picture of small text chunks' size: its chunks, not its pixels, are what the first pair measures.
constexpr UINT CrowdedWidth = 640;
constexpr UINT CrowdedHeight = 480;
// About 24 MB of noise, which does not compress.
constexpr UINT LargeWidth = 2900;
constexpr UINT LargeHeight = 2900;

using Clock = std::chrono::steady_clock;

// The fastest of the runs in seconds; negative when a run failed.
double Fastest(const std::function<bool()>& run)
{
    double best = -1.0;
    for (int r = 0; r < Repetitions; ++r) {
        const Clock::time_point start = Clock::now();
        if (!run()) return -1.0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// The pipeline as the engine's workers run it; a damaged file's failure counts as the decode's end.
bool Decode(const std::wstring& path, bool mayFail)
{
    DecodeThreadContext context(nullptr);
    Gdiplus::Bitmap* bitmap = nullptr;
    ImageInfo info;
    const HRESULT hr = LoadToBitmap(&context, path.c_str(), 0, &bitmap, nullptr, nullptr, false, false, true, &info,
                                    nullptr, 0);
    std::unique_ptr<Gdiplus::Bitmap> owned(bitmap);
    return hr == S_OK || mayFail;
}

bool ReadDate(const std::wstring& path)
{
    ListReadControl control;
    ReadCaptureDate(path.c_str(), FILETIME{}, false, control);
    return true;
}

TestFrame NoiseFrame(UINT width, UINT height)
{
    TestFrame frame = PlainFrame(width, height, Rgba{0, 0, 0, 255});
    std::mt19937 random(7);
    for (uint8_t& byte : frame.pixels) byte = uint8_t(random());
    return frame;
}

std::vector<uint8_t> Encoded(const TempFolder& folder, const TestFrame& frame)
{
    const std::wstring path = folder.File(L"encoded.png");
    WriteTestPicture(path, GUID_ContainerFormatPng, {frame});
    return ReadBytes(path);
}

// One file of the table; a damaged one follows the undamaged one it is set beside.
struct Row {
    const wchar_t* file;
    std::vector<uint8_t> bytes;
    bool mayFail;  // the cut-off file, whose decode may end in a failure
    std::wstring path;
    double decode = 0;
    double date = 0;
};

void PrintTime(double seconds)
{
    if (seconds < 0)
        std::wprintf(L" %12ls", L"failed");
    else
        std::wprintf(L" %12.3f", seconds);
}

double Ratio(double seconds, double reference)
{
    return seconds > 0 && reference > 0 ? seconds / reference : 0.0;
}
}

int wmain()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    GdiPlusAcquire();
    InitPrimitivesCpuDispatch();
    if (FAILED(CreateWicFactory())) return 1;
    {
        TempFolder folder;
        const std::vector<uint8_t> small = Encoded(folder, AsymmetricFrame(CrowdedWidth, CrowdedHeight,
                                                                           GUID_WICPixelFormat24bppBGR));
        const std::vector<uint8_t> large = Encoded(folder, NoiseFrame(LargeWidth, LargeHeight));
        std::vector<uint8_t> zeroTail = large;
        std::fill(zeroTail.begin() + zeroTail.size() / 2, zeroTail.end(), 0);

        std::vector<Row> rows;
        rows.push_back({L"without its text chunks", small, false});
        rows.push_back({L"100,000 text chunks", WithChunksBeforeImageData(small, PngTextChunks(ManyTextChunkCount)), false});
        rows.push_back({L"large, whole", large, false});
        rows.push_back({L"large, second half zeros", std::move(zeroTail), true});
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].path = folder.File(std::to_wstring(i) + L".png");
            WriteBytes(rows[i].path, rows[i].bytes);
        }

        std::wprintf(L"pngchunks: damaged PNG files beside the same picture undamaged, the fastest of %d runs\n",
                     Repetitions);
        std::wprintf(L"%-26ls %8ls %12ls %12ls\n", L"file", L"MB", L"decode s", L"date s");
        for (Row& row : rows) {
            row.decode = Fastest([&] { return Decode(row.path, row.mayFail); });
            row.date = Fastest([&] { return ReadDate(row.path); });
            std::wprintf(L"%-26ls %8.2f", row.file, row.bytes.size() / 1e6);
            PrintTime(row.decode);
            PrintTime(row.date);
            std::wprintf(L"\n");
        }
        std::wprintf(L"\ntime over the undamaged file\n%-26ls %12ls %12ls\n", L"file", L"decode", L"date");
        for (size_t i = 1; i < rows.size(); i += 2)
            std::wprintf(L"%-26ls %12.2f %12.2f\n", rows[i].file, Ratio(rows[i].decode, rows[i - 1].decode),
                         Ratio(rows[i].date, rows[i - 1].date));
    }
    ReleaseWicFactory();
    GdiPlusRelease();
    CoUninitialize();
    return 0;
}
