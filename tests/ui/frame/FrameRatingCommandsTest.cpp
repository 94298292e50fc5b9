/*
 * Checks the frame's rating commands: RatingRefusal's order of checks over the settings, the digit
 * and the modifiers, then, through the real frame, digits with Shift and Ctrl read from a
 * key-state seam, a repeat inside a second written once, and advancing after ratings only. Storage
 * is switched off, so every write reaching the writer shows one box, and writes are counted from
 * the recorded boxes. Press sends the command, waits for the writer, then drains the queue so the
 * writer's posted message is handled.
 */
#include "Viewer/ui/frame/FrameRatingCommands.h"
#include "Framework/ResourceModule.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/ui/FrameTest.h"
#include <gtest/gtest.h>

namespace {
// Four settings, a digit and its modifiers, and the refusal expected: 0 when accepted, otherwise
// the id of the string the refusal box shows, as the label test checks.
struct RefusalCase {
    DWORD rating, labelling, urgency, convention;
    int digit;
    bool shift, control;
    UINT refusal;
};

// Rows three and four differ only in the convention: 0 refuses label 7 with 10080, 1 accepts it;
// with only rating on, digit 7 is refused and digit 5 accepted.
const RefusalCase RefusalCases[] = {
    {0, 0, 0, 0, 3, false, false, 10078},
    {0, 0, 1, 0, 3, true, false, 10079},   // labels off comes before rating off
    {1, 1, 1, 0, 7, true, false, 10080},
    {1, 1, 1, 1, 7, true, false, 0},
    {1, 1, 0, 2, 2, false, true, 10081},
    {1, 0, 0, 2, 2, false, true, 10082},
    {0, 1, 1, 1, 2, true, false, 10083},   // no label without rating
    {1, 0, 0, 0, 7, false, false, 10084},
    {1, 0, 0, 0, 5, false, false, 0},
    {1, 1, 1, 1, 9, true, true, 0},
};

class FrameRatingCommandsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        AppSettings::EnableRating = 1;
        AppSettings::EnableLabelling = 1;
        AppSettings::EnableUrgency = 1;
        AppSettings::LabellingConvention = 1;
        // Nowhere to store: every write that reaches the writer shows one box, which counts it.
        AppSettings::CreateSidecarFiles = 0;
        AppSettings::EmbedMetadata = 0;
        AppSettings::PrefixFileNamesWithRating = 0;
    }
    void TearDown() override
    {
        // Settings go back to 0 rather than to the values found before, and auto-advance is
        // cleared as well.
        AppSettings::EnableRating = AppSettings::EnableLabelling = AppSettings::EnableUrgency = 0;
        AppSettings::LabellingConvention = 0;
        AppSettings::EnableRatingAutoAdvance = 0;
        FrameTest::TearDown();
    }

    // The digit's command with the keys held as the message was queued; waits for the write, and lets
    // the frame handle what is queued for it by then, as its loop would: the writer's message among it.
    void Press(int digit, bool shift = false, bool control = false)
    {
        // The flags are set before sending, because the key-state seam reads them while the frame
        // handles the digit's message.
        m_shift = shift;
        m_control = control;
        // The high word 1 marks the command as coming from an accelerator, as a key press would
        // send it.
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_RATE_0 + digit, 1), 0);
        m_frame.RatingCommands().Writer().WaitForEntry(Current().Get(), INFINITE, {});
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    EntryRef Current() { return m_frame.Engine().GetCurrentEntry(true); }
    size_t Writes() const
    {
        size_t count = 0;
        // Each comparison adds 1 when the box text equals the string a write shows when there is
        // nowhere to store.
        for (const MessageBoxCall& call : m_boxes) count += call.text == LoadResourceString(10171);
        return count;
    }

    // Boxes the frame showed, its own and those the writer handed it, and the keys as the digit's
    // message was queued.
    std::vector<MessageBoxCall> m_boxes;
    bool m_shift = false;
    bool m_control = false;
    // Declared after the members its lambdas use, so it is built after them and removed before
    // they are destroyed.
    const ScopedModalSeam m_seam{ModalSeam{
        .messageBox = [this](HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
            m_boxes.push_back({owner, text, caption, type});
            return IDOK;
        },
        .keyState = [this](int key) -> SHORT {
            // The high bit 0x8000 reports the key as held down; every other key reads as up.
            return (key == VK_SHIFT && m_shift) || (key == VK_CONTROL && m_control) ? SHORT(0x8000) : SHORT(0);
        }}};
};
}

// RatingRefusal is called directly with no fixture, so the settings are reset by hand at the end.
TEST(RatingRefusalTest, TheChecksGoInTheirOrder)
{
    for (const RefusalCase& c : RefusalCases) {
        AppSettings::EnableRating = c.rating;
        AppSettings::EnableLabelling = c.labelling;
        AppSettings::EnableUrgency = c.urgency;
        AppSettings::LabellingConvention = c.convention;
        EXPECT_EQ(c.refusal, RatingRefusal(c.digit, c.shift, c.control))
            << c.rating << c.labelling << c.urgency << " convention " << c.convention << " digit " << c.digit
            << (c.shift ? " shift" : "") << (c.control ? " ctrl" : "");
    }
    AppSettings::EnableRating = AppSettings::EnableLabelling = AppSettings::EnableUrgency = 0;
    AppSettings::LabellingConvention = 0;
}

TEST_F(FrameRatingCommandsTest, ARepeatWithinASecondIsWrittenOnce)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg", L"b.jpg"}));
    Press(3);
    // The same digit again within a second changes nothing and makes no second write.
    Press(3);
    EXPECT_EQ(3, Current()->rating);
    EXPECT_EQ(1u, Writes());
    // A different value counts as a new write even within the second.
    Press(4);
    EXPECT_EQ(4, Current()->rating);
    EXPECT_EQ(2u, Writes());
    // Older than a second: written again.
    Current()->lastRatingTime -= 20'000'000;
    Press(4);
    EXPECT_EQ(3u, Writes());
}

TEST_F(FrameRatingCommandsTest, ShiftAndControlAsQueuedWithTheDigitChooseTheKind)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg", L"b.jpg"}));
    // Shift with 7 sets only the label; the rating stays -1, unset.
    Press(7, true);
    EXPECT_EQ(7, Current()->label);
    EXPECT_EQ(-1, Current()->rating);
    Press(2, false, true);
    EXPECT_EQ(2, Current()->urgency);
    // Shift and Ctrl together set both the label and the urgency to 5, in one write.
    Press(5, true, true);
    EXPECT_EQ(5, Current()->label);
    EXPECT_EQ(5, Current()->urgency);
    EXPECT_EQ(3u, Writes());

    // With convention 0 the same Shift-7 is refused with a box; the label keeps its earlier 5.
    AppSettings::LabellingConvention = 0;
    Press(7, true);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(LoadResourceString(10080), m_boxes.back().text);
    EXPECT_EQ(LoadResourceString(100), m_boxes.back().caption);
    EXPECT_EQ(5, Current()->label);
}

TEST_F(FrameRatingCommandsTest, OnlyRatingsAdvanceToTheNextPicture)
{
    ASSERT_NO_FATAL_FAILURE(ShowFileOfFolder(L"a.jpg", {L"a.jpg", L"b.jpg", L"c.jpg"}));
    AppSettings::EnableRatingAutoAdvance = 1;
    // Shift makes this a label, so after 100 ms the position is still 1; the plain digit below is
    // a rating and is polled for up to 50 × 20 ms until the frame moves to 2.
    Press(2, true);
    PumpFor(100);
    EXPECT_EQ(1u, m_frame.Engine().GetCurrentPosition());
    Press(2);
    for (int i = 0; i < 50 && m_frame.Engine().GetCurrentPosition() == 1; ++i) PumpFor(20);
    EXPECT_EQ(2u, m_frame.Engine().GetCurrentPosition());
}
