/*
 * Checks PrefetchOrder, which lists the 1-based entries to decode around the current one: the
 * current first, then two ahead for each one behind, within the quotas and the list, wrapping when
 * asked and listing no entry twice.
 */
#include "Viewer/engine/decode/PrefetchWindow.h"
#include <gtest/gtest.h>

namespace {
struct WindowCase {
    const char* name;
    size_t current, count;
    CacheQuotas quotas;
    bool wrap;
    std::vector<size_t> expected;
};

// Lets the test runner print a case by its name alone.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrefetchWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(PrefetchWindow, TakesTwoAheadForOneBehindWithinTheList)
{
    const WindowCase& c = GetParam();
    EXPECT_EQ(c.expected, PrefetchOrder(c.current, c.count, c.quotas, c.wrap));
}

// For the middle case, entry 5 of 20 with quotas {4, 2} gives 5, then 6 and 7, then 4, then 8 and
// 9, then 3; a current of 0 or one past the list gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefetchWindow,
    testing::Values(
        // At the start without wrap-around nothing lies behind: its quota moves ahead, capped at the end.
        WindowCase{"FirstOfTenWithoutWrap", 1, 10, {6, 3}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        WindowCase{"MiddleAheadAheadBehind", 5, 20, {4, 2}, false, {5, 6, 7, 4, 8, 9, 3}},
        WindowCase{"LastWithoutWrapLooksOnlyBehind", 10, 10, {6, 3}, false, {10, 9, 8, 7}},
        WindowCase{"LastOfFiveWrapsToTheFirstAndStopsWhereItMeetsItself", 5, 5, {4, 2}, true, {5, 1, 2, 4, 3}},
        WindowCase{"LargeQuotasCoverAShortListOnce", 2, 4, {10, 10}, true, {2, 3, 4, 1}},
        WindowCase{"SingleEntry", 1, 1, {2, 1}, true, {1}},
        WindowCase{"NoQuotasOnlyTheCurrent", 3, 5, {0, 0}, true, {3}},
        WindowCase{"EmptyList", 1, 0, {4, 2}, true, {}},
        WindowCase{"NoCurrentEntry", 0, 5, {4, 2}, false, {}},
        WindowCase{"CurrentBeyondTheList", 6, 5, {4, 2}, false, {}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });
}  // namespace
