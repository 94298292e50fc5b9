// How many operations a second the engine's seeded stress runs, and what its checks find: one row a
// seed. Beside it, as the baseline measured in the same run, the same seed with the frame's thread
// driving alone: the frame's operations a second in both show what the other threads' work beside
// them costs the frame. Under each row, how many of each kind of operation the run with every thread
// carried out (renames, short-memory spells, files changed on the disk, deletes, kept copies, marks,
// the workers' musters and where the session ended). A fault that a checked build catches (a lock
// taken out of order, a freed entry touched) ends the program at once with its report instead.
// Usage: bench_stress [seed [operations [runs]]] (default seed 1, 2000 operations, 1 run): runs the
// seed and the runs - 1 seeds after it.
#include "tests/engine/stress/EngineStress.h"
#include "Viewer/imaging/WicFactory.h"
#include <windows.h>
#include <objbase.h>
#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    const uint32_t seed = argc > 1 ? static_cast<uint32_t>(wcstoul(argv[1], nullptr, 10)) : 1;
    const uint32_t operations = argc > 2 ? static_cast<uint32_t>(wcstoul(argv[2], nullptr, 10)) : 2000;
    const uint32_t runs = argc > 3 ? static_cast<uint32_t>(wcstoul(argv[3], nullptr, 10)) : 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) || FAILED(CreateWicFactory())) {
        std::fprintf(stderr, "no imaging factory\n");
        return 1;
    }
#ifndef LUMENFOLD_CHECKS
    std::printf("(unchecked build: the order of locks and the freed entries' quarantine are not checked)\n");
#endif
    std::printf("%10s %12s %12s %16s %16s %8s %8s\n", "seed", "operations", "ops/s", "frame ops/s",
                "frame alone", "ratio", "faults");
    const auto perSecond = [](uint64_t count, double seconds) { return seconds > 0 ? double(count) / seconds : 0.0; };
    size_t faults = 0;
    for (uint32_t run = 0; run < runs; ++run) {
        const EngineStressReport all = RunEngineStress(seed + run, operations);
        const EngineStressReport alone = RunEngineStress(seed + run, operations, StressDrivers::FrameAlone);
        const double frame = perSecond(all.frameOperations, all.seconds);
        const double baseline = perSecond(alone.frameOperations, alone.seconds);
        std::printf("%10u %12llu %12.1f %16.1f %16.1f %8.2f %8zu\n", seed + run,
                    static_cast<unsigned long long>(all.operations), perSecond(all.operations, all.seconds), frame,
                    baseline, baseline > 0 ? frame / baseline : 0.0, all.faults.size() + alone.faults.size());
        std::string counts;
        for (const auto& [name, count] : all.counts)
            counts += (counts.empty() ? "" : ", ") + name + ": " + std::to_string(count);
        std::printf("    %s\n", counts.c_str());
        for (const std::string& fault : all.faults) std::printf("    %s\n", fault.c_str());
        for (const std::string& fault : alone.faults) std::printf("    (frame alone) %s\n", fault.c_str());
        std::fflush(stdout);
        faults += all.faults.size() + alone.faults.size();
    }
    ReleaseWicFactory();
    CoUninitialize();
    return faults == 0 ? 0 : 2;
}
