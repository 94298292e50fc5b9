/*
 * Checks ImageInfo's construction and copy. A record built in storage first filled with 0xCD must
 * read zero, null or GUID_NULL in every field. A copy must own its strings, and keep them after
 * the original is destroyed.
 */
#include "Viewer/imaging/ImageInfo.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <new>

// Made where other data lay before, as a record in a reused cache slot is: every value starts empty.
TEST(ImageInfo, ConstructedEmptyWithZeroRatingWords)
{
    // Raw storage aligned and sized for the record, so placement new can build it where other
    // bytes lay before.
    alignas(ImageInfo) unsigned char place[sizeof(ImageInfo)];
    // Volatile stores: a plain fill before the record's life begins is a dead store the optimiser may
    // drop, and a member left without its starting value would then still read 0.
    volatile unsigned char* fill = place;
    for (size_t i = 0; i < sizeof place; ++i) fill[i] = 0xCD;
    ImageInfo* info = new (place) ImageInfo;
    EXPECT_EQ(0u, info->flags);
    // Both halves are ORed, so the check fails if either half of the time is non-zero.
    EXPECT_EQ(0u, info->dateTaken.dwLowDateTime | info->dateTaken.dwHighDateTime);
    EXPECT_EQ(0.0, info->exposureBias);
    EXPECT_EQ(0.0, info->exposureTime);
    EXPECT_EQ(0, info->exposureNumerator | info->exposureDenominator);
    EXPECT_EQ(0, info->flash);
    EXPECT_EQ(0.0, info->fNumber);
    EXPECT_EQ(0.0, info->focalLength);
    EXPECT_EQ(0, info->focalLength35mm);
    EXPECT_EQ(0, info->isoSpeed);
    EXPECT_EQ(0, info->meteringMode | info->orientation | info->exposureProgram);
    EXPECT_EQ(0.0, info->subjectDistance);
    EXPECT_EQ(0, info->whiteBalance | info->lightSource);
    EXPECT_EQ(nullptr, info->profileName.Get());
    const HistogramData emptyHistogram{};
    // The histogram is compared byte for byte with a value-initialised one, covering every bin and
    // maximum.
    EXPECT_EQ(0, memcmp(&emptyHistogram, &info->histogram, sizeof emptyHistogram));
    EXPECT_EQ(0u, info->width | info->sourceWidth | info->height | info->sourceHeight | info->bitsPerPixel);
    EXPECT_EQ(GUID_NULL, info->pixelFormat);
    EXPECT_EQ(0, info->rotated);
    EXPECT_EQ(0, info->ratingWords.ratingPercent);
    EXPECT_EQ(0, info->ratingWords.rating);
    EXPECT_EQ(0, info->ratingWords.label);
    EXPECT_EQ(0, info->ratingWords.urgency);
    EXPECT_EQ(nullptr, info->cameraModel.Get());
    EXPECT_EQ(nullptr, info->lensModel.Get());
    EXPECT_EQ(nullptr, info->comment.Get());
    EXPECT_EQ(0, info->downscaled);
    // Built with placement new, the record must be destroyed by hand; its storage is a plain
    // array.
    info->~ImageInfo();
}

TEST(ImageInfo, CopyOwnsItsOwnStrings)
{
    // On the heap so that it can be destroyed before the copy's strings are read.
    auto first = std::make_unique<ImageInfo>();
    first->cameraModel = Bstr(L"X100");
    first->comment = Bstr(L"harbour");
    first->profileName = Bstr(L"Adobe RGB");
    first->histogram.green[17] = 5;
    first->ratingWords = {50, 3, 2, 7};
    first->flags = 0x34000;
    ImageInfo copy = *first;
    // Different pointers show the copy made its own string instead of sharing the original's.
    EXPECT_NE(first->cameraModel.Get(), copy.cameraModel.Get());
    // Destroying the original first means the strings read below can only be the copy's own.
    first.reset();
    EXPECT_STREQ(L"X100", copy.cameraModel.c_str());
    EXPECT_STREQ(L"harbour", copy.comment.c_str());
    EXPECT_STREQ(L"Adobe RGB", copy.profileName.c_str());
    EXPECT_EQ(nullptr, copy.lensModel.Get());
    EXPECT_EQ(5u, copy.histogram.green[17]);
    EXPECT_EQ(7, copy.ratingWords.urgency);
    EXPECT_EQ(0x34000u, copy.flags);
}
