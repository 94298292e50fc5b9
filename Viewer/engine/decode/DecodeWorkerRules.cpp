/*
 * Pure decisions for the decode workers: a core count from the system's processor records, the
 * worker count derived from it, the file picked from an entry's extension list, the shrinking
 * back-off wait and the marks taken from rating words.
 */
#include "Viewer/engine/decode/DecodeWorkerRules.h"
#include "Viewer/engine/list/ExtensionList.h"
#include "Viewer/imaging/ColourLabels.h"
#include <algorithm>
#include <vector>

int CountPhysicalCores() noexcept
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    int count = static_cast<int>(system.dwNumberOfProcessors);
    DWORD bytes = 0;
    // The sizing call with no buffer must fail with ERROR_INSUFFICIENT_BUFFER to report the size
    // it needs; a success or any other error falls back to the logical processor count.
    if (GetLogicalProcessorInformation(nullptr, &bytes) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return count;
    std::vector<uint8_t> buffer(bytes);
    auto* records = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION*>(buffer.data());
    if (!GetLogicalProcessorInformation(records, &bytes)) return count;
    int cores = 0;
    // Only records that lie whole within what the call returned count.
    for (size_t i = 0; (i + 1) * sizeof(*records) <= bytes; ++i)
        if (records[i].Relationship == RelationProcessorCore) ++cores;
    // A buffer holding no core record keeps the logical count rather than answering 0.
    return cores != 0 ? cores : count;
}

int DecodeWorkerCount(bool disableSmp, DWORD memoryGuideNumber, int physicalCores) noexcept
{
    if (disableSmp || memoryGuideNumber == 0) return 1;
    // Example: 12 physical cores give 8 workers, and 0 gives 1.
    return std::clamp(physicalCores, 1, 8);
}

DecodeChoice ChooseDecodeExtension(std::wstring_view extensions)
{
    static constexpr std::wstring_view Preferred[] = {
        L"jpg", L"jpeg", L"jpe", L"jfif", L"exif", L"hdp", L"wdp", L"tiff", L"tif", L"dng", L"png", L"bmp",
        L"dib", L"rle", L"icon", L"ico", L"gif", L"cur", L"psd", L"tga", L"pcx", L"emf", L"wmf", L"eps"};
    for (std::wstring_view extension : Preferred)
        if (ExtensionListHolds(extensions, extension)) return {std::wstring(extension), extension == L"dng"};
    DecodeChoice first{{}, true};
    ForEachExtension(extensions, [&first](std::wstring_view token) {
        // Only the first token is kept. An empty list leaves the extension empty and still marked
        // raw.
        if (first.extension.empty()) first.extension = token;
    });
    return first;
}

DWORD NextBackOffWait(DWORD wait, int workerIndex) noexcept
{
    const DWORD index = static_cast<DWORD>(workerIndex);
    // The wait halves until half would fall below the index, then holds at the index. Worker 3
    // starting from 20 goes 10, 5, 3, 3, and worker 0 reaches 0.
    return index <= wait / 2 ? wait / 2 : index;
}

EntryMarks MarksFromRatingWords(const RatingWords& words) noexcept
{
    return {IsValidLabelIndex5(words.rating), IsValidLabelIndex(words.label, 1), IsValidLabelIndex9(words.urgency)};
}
