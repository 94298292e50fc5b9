#include "tests/engine/stress/EngineStress.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/support/HangBound.h"
#include <gtest/gtest.h>
#include <objbase.h>

namespace {
// Few enough for each seed to stay well under a minute; bench_stress runs longer hunts.
constexpr uint32_t OperationsPerSeed = 180;
// A hang is caught here: a seed takes some tens of seconds at most on a loaded machine.
constexpr DWORD StressHangBound = 120000;

class EngineStressTest : public testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
    }
    void TearDown() override
    {
        ReleaseWicFactory();
        CoUninitialize();
    }
};
}  // namespace

// The engine keeps its rules, checked at every quiet point, whatever order the seed draws; checked
// builds also end the process at a lock taken out of order or a touch of a freed entry. The seeds end
// the session inside the delete question (3), inside a folder change (10), inside a flush (17) and
// from the frame's loop (24); memory runs short for spells on all but seed 10.
TEST_P(EngineStressTest, TheEngineKeepsItsRulesInTheOrderTheSeedDraws)
{
    const HangBound bound("the stress run", StressHangBound);
    const EngineStressReport report = RunEngineStress(GetParam(), OperationsPerSeed);
    EXPECT_GE(report.operations, OperationsPerSeed - OperationsPerSeed / 10);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Seeds, EngineStressTest, testing::Values(3u, 10u, 17u, 24u));
