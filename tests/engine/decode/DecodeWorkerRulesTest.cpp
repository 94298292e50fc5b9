/*
 * Checks the decode workers' plain rules as tables: how many workers start, which of a picture's
 * extensions is decoded and whether it is raw, how a back-off wait shrinks, and how rating words
 * read from a file become an entry's marks.
 */
#include "Viewer/engine/decode/DecodeWorkerRules.h"
#include <gtest/gtest.h>

TEST(DecodeWorkerRulesTest, OneWorkerPerPhysicalCoreWithinOneToEight)
{
    struct Case {
        bool disableSmp;
        DWORD memoryGuide;
        int cores;
        int workers;
    };
    // Turning off multiprocessing or a memory guide of 0 gives one worker; otherwise the core
    // count is clamped to 1..8, so 16 cores give 8 and 0 or -3 give 1.
    const Case cases[] = {
        {false, 32, 4, 4}, {false, 32, 0, 1}, {false, 32, 1, 1}, {false, 32, 8, 8}, {false, 32, 16, 8},
        {true, 32, 4, 1},  {false, 0, 4, 1},  {true, 0, 12, 1},  {false, 96, -3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.workers, DecodeWorkerCount(c.disableSmp, c.memoryGuide, c.cores))
            << c.disableSmp << " " << c.memoryGuide << " " << c.cores;
    // The machine's real count differs between hosts, so only its lower bound is checked.
    const int cores = CountPhysicalCores();
    EXPECT_GE(cores, 1);
}

TEST(DecodeWorkerRulesTest, TheDecodedFileIsThePreferredWholeExtension)
{
    struct Case {
        const wchar_t* extensions;
        const wchar_t* chosen;
        bool raw;
    };
    // A non-raw extension wins over a raw one and comes back in lower case; raw is true only when
    // no non-raw one is there, as for "cr2;xmp" or the empty list.
    const Case cases[] = {
        {L"cr2;jpg", L"jpg", false},
        {L"CR2;JPG", L"jpg", false},
        {L"cr2;xmp", L"cr2", true},
        {L"dng;jpg", L"jpg", false},
        {L"dng", L"dng", true},
        {L"nef;tif", L"tif", false},
        // Only whole extensions count: "tiff" does not hold "tif", "jpgx" does not hold "jpg".
        {L"tiff", L"tiff", false},
        {L"jpgx;xmp", L"jpgx", true},
        {L"png;jpeg", L"jpeg", false},
        {L";orf", L"orf", true},
        {L"", L"", true},
    };
    for (const Case& c : cases) {
        const DecodeChoice choice = ChooseDecodeExtension(c.extensions);
        EXPECT_EQ(c.chosen, choice.extension) << c.extensions;
        EXPECT_EQ(c.raw, choice.raw) << c.extensions;
    }
}

TEST(DecodeWorkerRulesTest, BackOffHalvesButNotBelowTheWorkersIndex)
{
    // The wait halves and is raised to the worker's index when below it: 5 with index 3 halves to
    // 2 and becomes 3.
    EXPECT_EQ(32u, NextBackOffWait(64, 7));
    EXPECT_EQ(4u, NextBackOffWait(8, 0));
    EXPECT_EQ(0u, NextBackOffWait(1, 0));
    EXPECT_EQ(3u, NextBackOffWait(5, 3));
    EXPECT_EQ(2u, NextBackOffWait(4, 2));
}

// What a file says becomes the entry's marks only within their ranges: no stars, urgency 0 and
// anything out of range are none.
TEST(DecodeWorkerRulesTest, RatingWordsOutsideTheirRangesCountAsNone)
{
    struct Case {
        RatingWords read;
        int32_t rating, label, urgency;
    };
    // The first word never changes the marks; rating keeps 1..5, label and urgency 1..9, and
    // anything else becomes -1.
    const Case cases[] = {
        {{0, 3, 2, 7}, 3, 2, 7},
        {{0, 0, 0, 0}, -1, -1, -1},
        {{99, 5, 9, 9}, 5, 9, 9},
        {{0, 6, 10, 10}, -1, -1, -1},
        {{0, 1, 1, 1}, 1, 1, 1},
        {{0, -1, -1, -1}, -1, -1, -1},
        {{0, -3, 12, 255}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const EntryMarks marks = MarksFromRatingWords(c.read);
        EXPECT_EQ(c.rating, marks.rating) << c.read.rating;
        EXPECT_EQ(c.label, marks.label) << c.read.label;
        EXPECT_EQ(c.urgency, marks.urgency) << c.read.urgency;
    }
}
