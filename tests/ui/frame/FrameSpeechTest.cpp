/*
 * Checks SpokenRatingText's wording for an entry's rating, label and urgency, and CFrameSpeech
 * speaking through a voice from an injected factory into a fake voice that records each text with
 * its flags. The factory fails once and then hands out the same fake, so the test can see a text
 * lost to a failed voice, a long text cut, an empty text dropped, and the voice made only once.
 */
#include "Viewer/ui/frame/FrameSpeech.h"
#include "Framework/ComPtr.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/ui/FakeVoice.h"
#include <gtest/gtest.h>

namespace {
TEST(SpokenRatingTextTest, TheSetValuesAreSaidInOrderOrUnrated)
{
    // Without an entry there is nothing to rate.
    EXPECT_EQ(L"No image!", SpokenRatingText(nullptr));
    const struct {
        int32_t rating, label, urgency;
        const wchar_t* spoken;
    } cases[] = {
        {4, 2, -1, L"Rated 4, Label 2"},
        {-1, -1, 1, L"Urgency 1"},
        {0, -1, 0, L"Unrated"},
        {5, 7, 3, L"Rated 5, Label 7, Urgency 3"},
    };
    for (const auto& c : cases) {
        EntryRef entry = MakeEntry(nullptr, std::wstring(L"C:\\a"), nullptr, 0, 1, L"jpg", false);
        entry->rating = c.rating;
        entry->label = c.label;
        entry->urgency = c.urgency;
        EXPECT_EQ(c.spoken, SpokenRatingText(entry.Get()));
    }
}

TEST(FrameSpeechTest, OneVoiceSpeaksEachTextCutToItsLengthCuttingOffTheOneBefore)
{
    const ScopedComApartment apartment;
    ComPtr<ISpVoice> voice;
    ASSERT_EQ(S_OK, ComObject<FakeVoice>::Create(nullptr, __uuidof(ISpVoice), voice.AsVoid()));
    int made = 0;
    int failuresLeft = 1;
    // Fails on the first call, then hands out a new reference to the one fake voice, so the test
    // keeps its own.
    CFrameSpeech speech([&](ISpVoice** out) {
        if (failuresLeft-- > 0) return REGDB_E_CLASSNOTREG;
        ++made;
        *out = ComPtr<ISpVoice>(voice).Detach();
        return S_OK;
    });
    // The factory fails here, so this text is never spoken; waiting after each call keeps the
    // order fixed.
    speech.SpeakTextAsync(L"lost: the voice could not be made");
    speech.WaitForSpeechThreads();
    // 600 characters, spoken as the first 511, as checked below.
    speech.SpeakTextAsync(std::wstring(600, L'x'));
    speech.WaitForSpeechThreads();
    speech.SpeakTextAsync(L"Rated 3");
    // The empty text reaches the voice as nothing: only two texts are recorded.
    speech.SpeakTextAsync(L"");
    speech.WaitForSpeechThreads();

    const auto spoken = static_cast<FakeVoice*>(voice.Get())->SpokenSoFar();
    ASSERT_EQ(2u, spoken.size());
    EXPECT_EQ(std::wstring(511, L'x'), spoken[0].text);
    EXPECT_EQ(L"Rated 3", spoken[1].text);
    for (const auto& said : spoken) EXPECT_EQ(19u, said.flags);
    // After the one successful creation the factory is not called again.
    EXPECT_EQ(1, made) << "the voice is made once and kept";
}
}
