#pragma once
// The engine driven by several threads at once, each in an order drawn from one seed: the frame's
// thread navigates, waits for decodes and shows what it waited for, reloads, resets the display
// device and flushes for a removed card, deletes pictures (serving steps, card pulls and what the
// others send inside the delete question's loop), keeps copies and moves them, and sets quick slots
// and bookmarks; a waker sends the frame folder changes and card removals, which run inside the
// frame's decode waits, or after a folder change that one arrives in, and replaces, adds and removes
// picture files on the disk; a writer rates pictures, which renames them with their sidecars (the
// list sorts by date, names carry the rating), under their decodes. On some seeds memory runs short
// for spells: every decode then fails for want of it, the window shrinks and the workers pause. The
// pictures' codecs are slow, fail or never return (tests/engine/stress/StressCodecs.h), the cache is
// small, and the run ends with the session's end, as the seed draws it: from the frame's loop, inside
// a flush's wait, inside a folder change or inside the delete question.
//
// The threads stop together at quiet points, every few operations, where the engine is let settle
// and is checked: no entry holds its picture while it is marked loading, and none stays loading with
// no decode to end it; no request is queued twice; the current entry, and every cached one, is
// listed; every picture the window wants is decoded, being decoded or failed; the view shows only
// pictures of listed entries; every surface made (counted through the device the decodes are given)
// is held by a listed entry or kept for reuse, or was released; and after a flush every surface is
// gone, so that the device can be reset; every worker is alive and takes a request beside the
// others; every quick slot of a listed picture names it as it is called now. After the session's end
// no surface made lives, and the marks saved name the pictures as they are on the disk. Checked
// builds add the order of locks and the freed entries' quarantine, whose faults end the process at
// once.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Who drives the engine: all threads, or the frame's thread alone (the others keep their rounds but
// do nothing), which measures what the frame's operations cost without the others beside them.
enum class StressDrivers { All, FrameAlone };

struct EngineStressReport {
    uint64_t operations = 0;
    // Of those, the frame thread's.
    uint64_t frameOperations = 0;
    double seconds = 0;
    // What the checks found, each with the quiet point it was found at.
    std::vector<std::string> faults;
    // How many of each kind of operation ran, by name.
    std::map<std::string, uint64_t> counts;
};

// Runs about the given number of operations, all threads together, on an engine of its own in
// folders of its own. The calling thread becomes the frame's thread; COM and the process's imaging
// factory must be set up on it, and a virtual display must be there for the device.
EngineStressReport RunEngineStress(uint32_t seed, uint32_t operations, StressDrivers drivers = StressDrivers::All);
