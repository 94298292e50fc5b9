/*
 * Checks the cursor-driven fade of a layered window. DistanceToRect measures how far a point lies
 * from a rectangle, and FadeTarget turns that distance into an opacity between minOpacity and 1.
 * FadeTo, StartDelayedFade and OnFadeTimer then move currentOpacity toward the target one tick at
 * a time and write it into the window's alpha byte. The tests call OnFadeTimer themselves with the
 * fade's timerId, so each tick can be checked exactly.
 */
#include "Viewer/uisupport/FadeState.h"
#include "tests/support/CursorPlacement.h"
#include <gtest/gtest.h>

namespace {
struct DistanceCase {
    POINT point;
    int distance;
};

const RECT kRect{100, 100, 200, 150};

// Edges count as inside, right and bottom included, so (200, 150) gives 0. Off a corner the
// distance is Euclidean and truncated: (97, 96) is 3 and 4 from corner (100, 100), giving 5, and
// (90, 160) is 10 and 10 away, giving 14.14 and so 14.
const DistanceCase kDistanceCases[] = {
    {{150, 120}, 0},  {{100, 100}, 0},  {{200, 150}, 0},   // inside and on the edges
    {{150, 90}, 10},  {{150, 170}, 20},                    // above, below
    {{60, 120}, 40},  {{230, 150}, 30},                    // left, right
    {{97, 96}, 5},    {{203, 154}, 5},                     // corners: 3-4-5
    {{99, 99}, 1},    {{90, 160}, 14},                     // sqrt(2) and sqrt(200) truncated
};

class CursorDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(CursorDistance, IsStraightBesideAndToTheCornerDiagonally)
{
    EXPECT_EQ(GetParam().distance, DistanceToRect(kRect, GetParam().point));
}
INSTANTIATE_TEST_SUITE_P(Points, CursorDistance, testing::ValuesIn(kDistanceCases));

// A layered window whose alpha the fade sets; the timer ticks are driven by the test.
class FadeWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_window);
        // GetLayeredWindowAttributes reports only values set through SetLayeredWindowAttributes,
        // so this call also makes Alpha readable. Alpha starts at 0.
        SetLayeredWindowAttributes(m_window, 0, 0, LWA_ALPHA);
    }
    void TearDown() override { DestroyWindow(m_window); }

    BYTE Alpha() const
    {
        BYTE alpha = 0;
        DWORD flags = 0;
        GetLayeredWindowAttributes(m_window, nullptr, &alpha, &flags);
        return alpha;
    }

    HWND m_window = nullptr;
    FadeState m_fade;
};
}

TEST(FadeTarget, FallsWithDistanceToTheMinimumAtTheRadius)
{
    FadeState fade;
    EXPECT_FLOAT_EQ(1.0f, FadeTarget(fade, 0));
    // The expectations show the minimum of 0.78 reached at distance 64 and held beyond it.
    // Distance 32 lies halfway down the 0.22 drop, at 0.89.
    EXPECT_FLOAT_EQ(1.0f - 0.22f * 0.5f, FadeTarget(fade, 32));
    EXPECT_FLOAT_EQ(0.78f, FadeTarget(fade, 64));
    EXPECT_FLOAT_EQ(0.78f, FadeTarget(fade, 500));
    fade.minOpacity = 0.57f;
    EXPECT_FLOAT_EQ(0.57f, FadeTarget(fade, 64));
    fade.radius = 0;  // counts as 1
    EXPECT_FLOAT_EQ(0.57f, FadeTarget(fade, 1));
}

TEST_F(FadeWindowTest, TicksRiseByTheStepAndSetTheAlphaByte)
{
    FadeTo(m_window, m_fade, 1.0f);
    EXPECT_TRUE(m_fade.fadeRunning);
    OnFadeTimer(m_window, m_fade, m_fade.timerId);
    EXPECT_FLOAT_EQ(1.0f / 32.0f, m_fade.currentOpacity);
    EXPECT_EQ(7, Alpha());  // truncate(255 / 32)
    OnFadeTimer(m_window, m_fade, m_fade.timerId + 1);  // not the fade's timer
    EXPECT_FLOAT_EQ(1.0f / 32.0f, m_fade.currentOpacity);
    // At 1/32 a tick the rise takes 32 ticks in all, under the 40 allowed. The loop ends early
    // once the fade stops itself.
    for (int tick = 0; tick < 40 && m_fade.fadeRunning; ++tick) OnFadeTimer(m_window, m_fade, m_fade.timerId);
    EXPECT_FLOAT_EQ(1.0f, m_fade.currentOpacity);
    EXPECT_EQ(255, Alpha());
    EXPECT_FALSE(m_fade.fadeRunning);
}

TEST_F(FadeWindowTest, AFallStopsAtTheMinimum)
{
    m_fade.currentOpacity = 0.8f;
    // Falling from 0.8 toward 0.5, the first tick is clamped at the default minimum of 0.78 and
    // the fade ends there. 0.78 × 255 = 198.9, which truncates to 198.
    FadeTo(m_window, m_fade, 0.5f);
    OnFadeTimer(m_window, m_fade, m_fade.timerId);
    EXPECT_FLOAT_EQ(0.78f, m_fade.currentOpacity);
    EXPECT_EQ(198, Alpha());
    EXPECT_FALSE(m_fade.fadeRunning);
}

TEST_F(FadeWindowTest, TheSameTargetAgainStartsNothing)
{
    m_fade.currentOpacity = 0.5f;
    // Asking again for the fade's own current target must not start the timer.
    FadeTo(m_window, m_fade, m_fade.targetOpacity);
    EXPECT_FALSE(m_fade.fadeRunning);
}

TEST_F(FadeWindowTest, TheDelayedFirstTickReturnsToTheNormalPeriod)
{
    m_fade.currentOpacity = 0.78f;
    StartDelayedFade(m_window, m_fade);
    EXPECT_TRUE(m_fade.fadeRunning);
    EXPECT_TRUE(m_fade.delayedFirstTick);
    // The cursor is far away (the window sits at the origin, the cursor wherever the test left it):
    // the tick finds the target reached and looks at the distance again.
    ASSERT_TRUE(PlaceCursor({1000, 1000}));
    OnFadeTimer(m_window, m_fade, m_fade.timerId);
    // The first tick after the delay clears the flag and recomputes the target from the cursor's
    // distance. With the cursor far away, the target stays at the minimum.
    EXPECT_FALSE(m_fade.delayedFirstTick);
    EXPECT_FLOAT_EQ(0.78f, m_fade.targetOpacity);
}
