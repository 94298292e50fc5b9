#pragma once
// The action plug-in host: finds the plug-ins through their component category, accepts only a
// server file with a trusted signature that is the very file COM will load, made off the window's
// thread, creates and queries each, and turns their preferred hot keys into accelerators for
// commands 3000 + index. Runs on the start-up thread; what it made goes to the frame by a sent
// message.
#include "Framework/Bstr.h"
#include "Framework/ComPtr.h"
#include "Framework/RegKey.h"
#include "Shared/ActionPlugIn.h"
#include <windows.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A plug-in may take its time, wait for the window, call back or fault: every call into its code
// (its making, each method, its AddRef and Release) is made holding no lock. Checked builds end the
// process at a call made holding a ranked lock, naming the lock.
void BeforePlugInCall() noexcept;

// An action plug-in's interface, one reference. Copies, releases and calls through it check first
// that the thread holds no lock.
class PlugInPtr {
public:
    PlugInPtr() noexcept = default;
    // Takes over the reference.
    explicit PlugInPtr(ComPtr<IImageStackActionPlugIn> plugIn) noexcept : m_plugIn(std::move(plugIn)) {}
    PlugInPtr(const PlugInPtr& other) noexcept;
    PlugInPtr(PlugInPtr&& other) noexcept = default;
    ~PlugInPtr() { Reset(); }
    PlugInPtr& operator=(PlugInPtr other) noexcept
    {
        m_plugIn.Swap(other.m_plugIn);
        return *this;
    }

    // The class's object from its in-process server alone, the one checked: no other kind of server
    // the class may name.
    HRESULT Create(const CLSID& clsid) noexcept;
    void Reset() noexcept;
    // A plug-in that faulted is never called again, not even to be released.
    void Abandon() noexcept { m_plugIn.Detach(); }

    IImageStackActionPlugIn* operator->() const noexcept
    {
        BeforePlugInCall();
        return m_plugIn.Get();
    }
    // The object's address, for what reads the object without calling it.
    IImageStackActionPlugIn* Get() const noexcept { return m_plugIn.Get(); }
    explicit operator bool() const noexcept { return bool(m_plugIn); }

private:
    ComPtr<IImageStackActionPlugIn> m_plugIn;
};

struct ActionPlugInRecord {
    CLSID Clsid{};
    WORD LangId = 0;
    Bstr ProgId;
    Bstr DisplayName;
    Bstr Description;
    Bstr AuthorInformation;
    Bstr VersionInformation;
    DWORD Capabilities = 0;
    DWORD PreferredHotkey = 0;
    DWORD AssignedHotkey = 0;
    DWORD Enabled = 1;
    PlugInPtr PlugIn;
};

// The process-wide list; written on the user-interface thread only (when the frame takes the
// start-up's list), emptied before COM goes.
inline std::vector<ActionPlugInRecord> g_ActionPlugIns;
// Publishing plug-ins of the system, counted at start-up.
inline int g_PublishPlugInCount = 0;

inline constexpr WORD kFirstPlugInCommand = 3000;
// The frame has a command for each of the first 128 plug-ins; a plug-in listed after them gets no key.
inline constexpr WORD kPlugInCommandCount = 128;
inline constexpr size_t kAcceleratorLimit = 256;

// What the start-up hands to the frame with WM_APP_STARTUP_PLUGINS (lParam: this, wParam 0). A frame
// that takes it returns 1 and owns the list and the table from then on; a closed frame declines.
struct StartupPlugIns {
    std::vector<ActionPlugInRecord> plugIns;
    HACCEL accelerators = nullptr;
    int publishPlugInCount = 0;
};

// WinVerifyTrust of the server file; tests replace it to stand for other answers of the system.
using SignatureVerifier = std::function<LONG(const std::wstring& path)>;
LONG VerifyPlugInSignature(const std::wstring& path);

// Verifies, creates and queries one plug-in whose CLSID and LangId are set. False when it was
// skipped: silently when the machine registers no server file for the class; after the message of
// a plug-in that is not loaded when that file's signature is not trusted (with its code), when COM
// would load another file for the class or the object comes from another file
// (TRUST_E_SUBJECT_NOT_TRUSTED), and when its threading model would put it on the window's thread
// (REGDB_E_INVALIDVALUE). Nothing of the plug-in is loaded before these checks. Throws
// HResultError(PlugInFaultResult) when the plug-in faulted: its library as it was loaded and started
// (the object is then not made), or the object in one of the calls made on it (the object is then
// abandoned).
bool ValidateAndCreatePlugIn(ActionPlugInRecord& record, const SignatureVerifier& verify = VerifyPlugInSignature);

// HRESULT_FROM_WIN32(ERROR_UNHANDLED_EXCEPTION).
inline constexpr HRESULT PlugInFaultResult = HRESULT(0x8007023E);

// Every plug-in of the category, in enumeration order; a plug-in that throws or faults is reported
// and skipped.
std::vector<ActionPlugInRecord> CreateActionPlugIns(WORD langId,
                                                    const SignatureVerifier& verify = VerifyPlugInSignature);

// The frame's table with an accelerator for the hot key of each plug-in that has a command, when no
// entry has that key yet (up to 256 entries); sets each record's AssignedHotkey. The new table is the
// caller's.
HACCEL MergePlugInHotkeys(HACCEL frameTable, std::vector<ActionPlugInRecord>& plugIns);

int DetectPublishPlugIns();

// The start-up's task list: plug-ins, hot keys and publishing plug-ins, handed to the frame; then the
// due update check of feedAddress, which a signalled stop abandons. settings may be closed.
void RunStartupTasks(RegKey& settings, HWND frame, HACCEL frameTable, HANDLE stop, std::wstring_view feedAddress);
