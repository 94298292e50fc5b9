#pragma once
// The classes of the host's test plug-in, as the tests register them. In a process with a test log
// (LUMENFOLD_TEST_LOG: a viewer under test, or a test that sets it) the library writes to that log
// as the viewer does: "plug-in<TAB>loaded <its file>" as it is loaded, and for every object
// "plug-in<TAB>initialize" and "plug-in<TAB>process" as those calls begin, "plug-in<TAB>released" as
// the object goes.
#include <windows.h>

// Records the host's calls: its version text is the list of calls before it, and its hot key is
// Ctrl+W only when GetCapabilities came before GetPreferredHotkey.
inline constexpr CLSID kRecordingPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x01}};
// Faults (reads address 0) in GetDescription.
inline constexpr CLSID kFaultingPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x02}};
// Fails every getter without writing its value.
inline constexpr CLSID kFailingPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x03}};
// Hands out an object of another library (the wallpaper plug-in beside it): code that does not lie
// in the file the host verified.
inline constexpr CLSID kForeignPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x04}};
// Records as the recording class does, and never returns from Process.
inline constexpr CLSID kStuckInProcessPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x05}};
// Never returns from Initialize.
inline constexpr CLSID kStuckInInitializePlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x06}};
// In the library plugin_test_load_fault: its entry point notes the load and faults, so nothing of
// it is ever made.
inline constexpr CLSID kLoadFaultingPlugInClsid{0x6B1C0F0A, 0x3D1E, 0x4C7B, {0x9A, 0x01, 0x10, 0x18, 0x05, 0x62, 0x7E, 0x07}};
