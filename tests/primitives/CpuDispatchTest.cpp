/*
 * Checks how feature masks choose a processor level, that start-up sets the level from this
 * processor's CPUID leaf 1 and reports its vendor, that the feature queries copy leaf 1, and that
 * the AddScaledInt32 entry point runs the body of the current level. MaskOfLeaf1 and
 * VendorIsGenuineIntel read CPUID themselves to give the expected values. BodyTraps puts a
 * breakpoint byte on each body and a vectored handler records which body trapped, sharing static
 * state with that handler. A BodyTraps must be built after the level is forced, so each call's
 * record starts empty.
 */
#include "LevelScope.h"
#include "Viewer/primitives/AddScaled.h"
#include "Viewer/primitives/CpuFeatures.h"
#include "Viewer/primitives/ProcessorLevel.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace
{
struct LevelChoice
{
    const char* what;
    std::uint64_t features;
    std::int32_t level;
};

// The rows show the choice takes the highest level whose own bit is set, without needing the lower
// ones: SSSE3 without SSE3 still gives LevelSsse3. SSE4.2 and MOVBE never lift the level above
// baseline.
const LevelChoice LevelChoices[] = {
    {"nothing at all", 0, LevelBaseline},
    {"SSE2 and below, SSE4.2, MOVBE", FeatureMmx | FeatureSse | FeatureSse2 | FeatureSse42 | FeatureMovbe, LevelBaseline},
    {"SSE3 alone", FeatureSse3, LevelSse3},
    {"SSSE3 without SSE4.1", FeatureSse3 | FeatureSsse3, LevelSsse3},
    {"SSSE3 without SSE3", FeatureSsse3, LevelSsse3},
    {"SSE4.1 with neither SSSE3 nor SSE3", FeatureSse41, LevelSse41},
    {"everything", 0xFF, LevelSse41},
};

// Builds the expected mask apart from the code under test, with regs in EAX, EBX, ECX, EDX order:
// regs[3] is EDX and regs[2] is ECX.
std::uint64_t MaskOfLeaf1()
{
    std::uint32_t regs[4];
    ReadCpuid(regs, 1, 0);
    std::uint64_t mask = 0;
    const auto copy = [&](std::uint32_t reg, int bit, std::uint64_t feature) {
        if (reg & (1u << bit))
            mask |= feature;
    };
    copy(regs[3], 23, FeatureMmx);
    copy(regs[3], 25, FeatureSse);
    copy(regs[3], 26, FeatureSse2);
    copy(regs[2], 0, FeatureSse3);
    copy(regs[2], 9, FeatureSsse3);
    copy(regs[2], 22, FeatureMovbe);
    copy(regs[2], 19, FeatureSse41);
    copy(regs[2], 20, FeatureSse42);
    return mask;
}

bool VendorIsGenuineIntel()
{
    std::uint32_t regs[4];
    ReadCpuid(regs, 0, 0);
    // The vendor text comes from EBX, EDX, ECX in that order; the thirteenth byte stays zero so
    // strcmp ends there.
    char vendor[13] = {};
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    return std::strcmp(vendor, "GenuineIntel") == 0;
}
}

TEST(ProcessorLevel, FeaturesChooseTheLevel)
{
    for (const LevelChoice& choice : LevelChoices)
        EXPECT_EQ(choice.level, ProcessorLevelForFeatures(choice.features)) << choice.what;
}

TEST(ProcessorLevel, IsBaselineUntilStartUpChoosesIt)
{
    // Each test runs in a process of its own: nothing has chosen a level yet.
    EXPECT_EQ(LevelBaseline, ProcessorLevel);
}

TEST(ProcessorLevel, StartUpChoosesTheLevelOfThisProcessorAndTellsTheVendor)
{
    ScopedProcessorLevel restore(0);
    const NumericStatus status = InitPrimitivesCpuDispatch();
    EXPECT_EQ(ProcessorLevelForFeatures(MaskOfLeaf1()), ProcessorLevel);
    EXPECT_EQ(VendorIsGenuineIntel() ? StatusOk : StatusNotGenuineIntel, status);
    EXPECT_EQ(VendorIsGenuineIntel() ? 1 : 0, IsGenuineIntel());
}

TEST(CpuFeatures, MaskCopiesTheBitsOfLeaf1)
{
    std::uint64_t mask = 0;
    ASSERT_EQ(1, QueryCpuFeatureMask(&mask));
    EXPECT_EQ(MaskOfLeaf1(), mask);
    EXPECT_TRUE(mask & FeatureSse2) << "every x86-64 processor has SSE2";
    std::uint64_t again = 0;
    ASSERT_EQ(1, QueryCpuFeatureMask(&again));
    EXPECT_EQ(mask, again);
}

TEST(CpuFeatures, GetCpuFeaturesStoresTheMaskAndTheRegistersAsked)
{
    std::uint32_t regs[4] = {};
    std::uint64_t mask = 0;
    // A null mask is refused before anything is written, so the zeroed registers stay zero.
    EXPECT_EQ(StatusNullPointer, GetCpuFeatures(nullptr, regs));
    EXPECT_EQ(0u, regs[0] | regs[1] | regs[2] | regs[3]) << "nothing written for a null mask";

    // A null register array is allowed and only skips the copy.
    ASSERT_EQ(StatusOk, GetCpuFeatures(&mask, nullptr));
    EXPECT_EQ(MaskOfLeaf1(), mask);

    std::uint64_t mask2 = 0;
    ASSERT_EQ(StatusOk, GetCpuFeatures(&mask2, regs));
    std::uint32_t leaf1[4];
    ReadCpuid(leaf1, 1, 0);
    EXPECT_EQ(mask, mask2);
    // EBX carries the number of the core that answered, which may differ between the two calls.
    EXPECT_EQ(leaf1[0], regs[0]);
    EXPECT_EQ(leaf1[2], regs[2]);
    EXPECT_EQ(leaf1[3], regs[3]);
}

// Every body gives the same result, so which one an entry point entered is seen by a breakpoint
// instruction put on the first byte of each body of AddScaledInt32: the one that traps is noted,
// gets its byte back and runs on.
namespace
{
const AddScaledInt32Body AddScaledBodies[ProcessorLevelCount] = {AddScaledInt32_Level0, AddScaledInt32_Level1,
                                                                  AddScaledInt32_Level2, AddScaledInt32_Level3};

// Each instance traps every body for its lifetime; copying is deleted because the traps and the
// handler's record are static and shared.
class BodyTraps
{
public:
    BodyTraps()
    {
        s_entered.clear();
        // The handler goes in before any byte is patched, so a body that traps is always seen; the
        // first argument puts it ahead of other handlers.
        m_handler = AddVectoredExceptionHandler(1, &OnTrap);
        for (int level = 0; level < ProcessorLevelCount; ++level)
        {
            s_traps[level].address = reinterpret_cast<unsigned char*>(AddScaledBodies[level]);
            s_traps[level].saved = *s_traps[level].address;
            WriteCode(s_traps[level].address, 0xCC);
        }
    }
    ~BodyTraps()
    {
        // Bodies that trapped already got their byte back in OnTrap, so only bytes still 0xCC are
        // restored.
        for (Trap& trap : s_traps)
            if (*trap.address == 0xCC)
                WriteCode(trap.address, trap.saved);
        RemoveVectoredExceptionHandler(m_handler);
    }
    BodyTraps(const BodyTraps&) = delete;
    BodyTraps& operator=(const BodyTraps&) = delete;

    // The levels whose bodies ran, in order.
    static std::vector<int> s_entered;

private:
    struct Trap
    {
        unsigned char* address;
        unsigned char saved;
    };

    // Code pages are not writable, so the byte's page is opened, written and given its old
    // protection back; the flush keeps the processor from running the stale byte.
    static void WriteCode(unsigned char* address, unsigned char value)
    {
        DWORD previous = 0;
        VirtualProtect(address, 1, PAGE_EXECUTE_READWRITE, &previous);
        *address = value;
        VirtualProtect(address, 1, previous, &previous);
        FlushInstructionCache(GetCurrentProcess(), address, 1);
    }

    static LONG CALLBACK OnTrap(EXCEPTION_POINTERS* info)
    {
        if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
            return EXCEPTION_CONTINUE_SEARCH;
        for (int level = 0; level < ProcessorLevelCount; ++level)
        {
            Trap& trap = s_traps[level];
            if (info->ExceptionRecord->ExceptionAddress != trap.address)
                continue;  // the address of the breakpoint instruction itself
            s_entered.push_back(level);
            WriteCode(trap.address, trap.saved);
            // After the trap Rip points past the breakpoint byte; setting it back to the body's
            // start reruns the restored first instruction.
            info->ContextRecord->Rip = reinterpret_cast<DWORD64>(trap.address);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    // Static because OnTrap is a plain callback with no object to reach.
    static Trap s_traps[ProcessorLevelCount];
    void* m_handler = nullptr;
};

std::vector<int> BodyTraps::s_entered;
BodyTraps::Trap BodyTraps::s_traps[ProcessorLevelCount];
}

TEST(ProcessorLevel, EntryPointsTakeTheBodyOfTheCurrentLevel)
{
    const std::int32_t src[4] = {1, 2, 3, 4};
    std::int32_t sum[4] = {};
    for (int level = 0; level < ProcessorLevelCount; ++level)
    {
        // The traps are built after the level is forced, so s_entered holds only this call's body.
        ScopedProcessorLevel forced(LevelFeatureMasks[level]);
        BodyTraps traps;
        EXPECT_EQ(StatusOk, AddScaledInt32(src, sum, 4, 0));
        EXPECT_EQ(std::vector<int>{level}, BodyTraps::s_entered) << "at level " << level;
    }
    // Each of the four calls adds 4 to sum[3], so four levels give 16.
    EXPECT_EQ(4 * 4, sum[3]) << "each body ran on after its trap";
}
