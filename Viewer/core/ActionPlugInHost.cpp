#include "Viewer/core/ActionPlugInHost.h"
#include "Framework/FaultGuard.h"
#include "Framework/HResultError.h"
#include "Framework/LockRank.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FileSignature.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/FullPath.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/core/PlugInClassRegistration.h"
#include "Viewer/core/ProcessTestHooks.h"
#include "Viewer/core/UpdateSchedule.h"
#include <comcat.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <algorithm>
#include <cwchar>
#include <exception>
#include <iterator>

namespace {
constexpr UINT kTitleStringId = 100;
constexpr UINT kUntrustedPlugInStringId = 10180;

std::wstring ProgIdOf(const CLSID& clsid)
{
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId))) return {};
    std::wstring text(progId);
    CoTaskMemFree(progId);
    return text;
}

void ReportUntrusted(const CLSID& clsid, LONG result)
{
    const std::wstring format = LoadUiString(kUntrustedPlugInStringId);
    wchar_t text[512] = L"";
    wnsprintfW(text, int(std::size(text)), format.c_str(), static_cast<unsigned>(result), ProgIdOf(clsid).c_str());
    ShowMessageBox(GetActiveWindow(), text, LoadUiString(kTitleStringId).c_str(), MB_TASKMODAL | MB_TOPMOST);
}

void ReportCrashedPlugIn(const ActionPlugInRecord& record)
{
    wchar_t text[1024] = L"";
    swprintf(text, std::size(text), L"A plug-in crashed during initialization (%ls)",
             record.ProgId.Empty() ? L"N/A" : record.ProgId.c_str());
    ShowMessageBox(GetActiveWindow(), text, LoadUiString(kTitleStringId).c_str(), MB_ICONERROR);
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    const std::wstring fullA = FullPathName(a), fullB = FullPathName(b);
    return !fullA.empty() && CompareStringOrdinal(fullA.c_str(), -1, fullB.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The file of the module that holds code at that address; empty when no module does.
std::wstring ModuleFileAt(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t loaded[MAX_PATH * 2] = L"";
    const DWORD length = GetModuleFileNameW(module, loaded, DWORD(std::size(loaded)));
    return length && length < std::size(loaded) ? std::wstring(loaded, length) : std::wstring();
}

// COM's proxy for an object of another apartment answers IClientSecurity; an object of a plug-in's
// own has no reason to.
bool IsComProxy(const PlugInPtr& object)
{
    ComPtr<IClientSecurity> security;
    return SUCCEEDED(object->QueryInterface(IID_IClientSecurity, security.AsVoid())) && security;
}

// The object's code must lie in the file whose signature was checked. An object made in this
// apartment shows it: its first interface's table of methods belongs to the module that made it. A
// plug-in registered "Apartment" is made in an apartment of COM's own, and this multithreaded
// apartment gets COM's proxy, whose code is COM's: the object behind it was made by the file COM
// loaded for the class, which was found to be the verified file before the object was asked for.
bool ComesFromFile(const PlugInPtr& object, const std::wstring& path)
{
    return IsComProxy(object) || SameFile(ModuleFileAt(*reinterpret_cast<void* const*>(object.Get())), path);
}

void Query(ActionPlugInRecord& record)
{
    const PlugInPtr& plugIn = record.PlugIn;
    // The results are not tested: a plug-in is listed even when its getters fail.
    plugIn->Initialize(nullptr, record.LangId, nullptr);
    plugIn->GetDisplayName(&record.DisplayName);
    plugIn->GetDescription(&record.Description);
    plugIn->GetAuthorInformation(&record.AuthorInformation);
    plugIn->GetVersionInformation(&record.VersionInformation);
    tagLMFISAPCAPABILITIES capabilities = LMF_ISAPCAPS_NONE;
    plugIn->GetCapabilities(&capabilities);
    record.Capabilities = DWORD(capabilities);
    LONG hotkey = 0;
    plugIn->GetPreferredHotkey(&hotkey);
    record.PreferredHotkey = DWORD(hotkey);
}

BYTE AcceleratorFlags(DWORD hotkey) noexcept
{
    const BYTE modifiers = BYTE(hotkey >> 8);
    BYTE flags = FVIRTKEY | FNOINVERT;
    if (modifiers & HOTKEYF_ALT) flags |= FALT;
    if (modifiers & HOTKEYF_CONTROL) flags |= FCONTROL;
    if (modifiers & HOTKEYF_SHIFT) flags |= FSHIFT;
    return flags;
}

bool KeyTaken(const ACCEL* table, size_t count, BYTE flags, WORD key) noexcept
{
    constexpr BYTE kCompared = FVIRTKEY | FSHIFT | FCONTROL | FALT;
    for (size_t i = 0; i < count; ++i)
        if ((table[i].fVirt & FVIRTKEY) && table[i].key == key && (table[i].fVirt & kCompared) == (flags & kCompared))
            return true;
    return false;
}
}  // namespace

void BeforePlugInCall() noexcept
{
    LockOrder::HoldingNone(L"a call into a plug-in");
}

PlugInPtr::PlugInPtr(const PlugInPtr& other) noexcept
{
    if (other.m_plugIn) BeforePlugInCall();
    m_plugIn = other.m_plugIn;
}

HRESULT PlugInPtr::Create(const CLSID& clsid) noexcept
{
    Reset();
    BeforePlugInCall();
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IImageStackActionPlugIn),
                            m_plugIn.AsVoid());
}

void PlugInPtr::Reset() noexcept
{
    if (!m_plugIn) return;
    BeforePlugInCall();
    m_plugIn.Release();
}

LONG VerifyPlugInSignature(const std::wstring& path)
{
    return VerifyFileSignature(path, WTD_UI_NONE);
}

bool ValidateAndCreatePlugIn(ActionPlugInRecord& record, const SignatureVerifier& verify)
{
    // Only a server the machine's administrator registered is considered: the machine's classes
    // alone, never those any program of the user may register.
    const std::optional<InprocServerEntry> server = ReadInprocServer(ClassesScope::Machine, record.Clsid);
    if (!server || server->path.empty()) return false;
    const LONG trust = verify(server->path);
    if (!IsAcceptedSignatureResult(trust)) {
        ReportUntrusted(record.Clsid, trust);
        return false;
    }
    // Before anything is made, COM must be about to load that very file: a per-user class of the same
    // identifier comes first for COM, and a TreatAs sends it to another class. And it must make the
    // object off the process's main apartment, the window's thread, where a plug-in that never
    // returns would hold the window and the close.
    const std::optional<InprocServerEntry> loaded = ServerComLoads(record.Clsid);
    if (!loaded || !SameFile(loaded->path, server->path)) {
        ReportUntrusted(record.Clsid, LONG(TRUST_E_SUBJECT_NOT_TRUSTED));
        return false;
    }
    if (!StaysOffTheMainApartment(loaded->threadingModel)) {
        ReportUntrusted(record.Clsid, LONG(REGDB_E_INVALIDVALUE));
        return false;
    }
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(record.Clsid, &progId))) return false;
    record.ProgId = progId;
    CoTaskMemFree(progId);
    // Made where no fault is sent back: the loader starts the library holding its own lock, and a
    // fault in the library's entry point is the loader's to handle (it fails the load, and so the
    // making). Only the fault seen on the way tells such a failure from a plug-in's refusal.
    HRESULT created = E_FAIL;
    const bool faulted = RunNotingFaults([&] { created = record.PlugIn.Create(record.Clsid); });
    if (FAILED(created)) {
        if (faulted) throw HResultError(PlugInFaultResult);
        return false;
    }
    // Every call on the made object is guarded: a fault in one ends at the guard, and the object,
    // its state lost, is never called again.
    bool fromFile = false;
    std::exception_ptr thrown;
    const bool returned = RunCatchingFaults([&]() noexcept {
        try {
            fromFile = ComesFromFile(record.PlugIn, server->path);
            if (fromFile) Query(record);
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    if (!returned) {
        record.PlugIn.Abandon();
        throw HResultError(PlugInFaultResult);
    }
    if (thrown) std::rethrow_exception(thrown);
    if (!fromFile) {
        record.PlugIn.Reset();
        ReportUntrusted(record.Clsid, LONG(TRUST_E_SUBJECT_NOT_TRUSTED));
        return false;
    }
    return true;
}

std::vector<ActionPlugInRecord> CreateActionPlugIns(WORD langId, const SignatureVerifier& verify)
{
    std::vector<ActionPlugInRecord> plugIns;
    LastActivityCode = 19.0;
    ComPtr<ICatInformation> categories;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                                categories.AsVoid())))
        return plugIns;
    CATID category = CATID_LumenfoldImageStackActionPlugIns;
    ComPtr<IEnumCLSID> classes;
    if (FAILED(categories->EnumClassesOfCategories(1, &category, 0, nullptr, &classes)) || !classes) return plugIns;
    CLSID clsid{};
    while (classes->Next(1, &clsid, nullptr) == S_OK) {
        LastActivityCode = 19.1;
        ActionPlugInRecord record;
        record.Clsid = clsid;
        record.LangId = langId;
        // A plug-in that faults or throws while it is made or queried is reported and left out; the
        // others still load.
        try {
            if (ValidateAndCreatePlugIn(record, verify)) plugIns.push_back(std::move(record));
        } catch (...) {
            ReportCrashedPlugIn(record);
        }
    }
    return plugIns;
}

HACCEL MergePlugInHotkeys(HACCEL frameTable, std::vector<ActionPlugInRecord>& plugIns)
{
    LastActivityCode = 20.0;
    ACCEL table[kAcceleratorLimit]{};
    size_t count = frameTable ? size_t(CopyAcceleratorTableW(frameTable, table, int(std::size(table)))) : 0;
    const size_t withCommands = std::min(plugIns.size(), size_t(kPlugInCommandCount));
    for (size_t i = 0; i < withCommands && count < kAcceleratorLimit; ++i) {
        LastActivityCode = 21.0;
        ActionPlugInRecord& record = plugIns[i];
        const WORD key = LOBYTE(record.PreferredHotkey);
        const BYTE flags = AcceleratorFlags(record.PreferredHotkey);
        if (KeyTaken(table, count, flags, key)) continue;
        table[count++] = ACCEL{flags, key, WORD(kFirstPlugInCommand + i)};
        record.AssignedHotkey = record.PreferredHotkey;
    }
    LastActivityCode = 22.0;
    return CreateAcceleratorTableW(table, int(count));
}

int DetectPublishPlugIns()
{
    LastActivityCode = 3.0;
    int count = 0;
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows Live\\PublishPlugins", KEY_READ) == ERROR_SUCCESS) {
        for (DWORD index = 0; index < 64; ++index) {
            wchar_t name[260];
            DWORD length = DWORD(std::size(name));
            if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            ++count;
        }
    }
    LastActivityCode = 4.0;
    return count;
}

void RunStartupTasks(RegKey& settings, HWND frame, HACCEL frameTable, HANDLE stop, std::wstring_view feedAddress)
{
    StartupPlugIns handed;
    handed.plugIns = CreateActionPlugIns(WORD(LanguageResources::UiLangId));
    handed.accelerators = MergePlugInHotkeys(frameTable, handed.plugIns);
    LastActivityCode = 23.0;
    handed.publishPlugInCount = DetectPublishPlugIns();
    // The frame's thread reads its table and the list; it takes them itself, or declines once closed.
    const size_t plugInCount = handed.plugIns.size();
    DWORD_PTR taken = 0;
    if (!SendMessageTimeoutW(frame, WM_APP_STARTUP_PLUGINS, 0, reinterpret_cast<LPARAM>(&handed), SMTO_NORMAL, INFINITE,
                             &taken) ||
        taken != 1) {
        if (handed.accelerators) DestroyAcceleratorTable(handed.accelerators);
        handed.plugIns.clear();
    } else {
        RecordForTest(L"plug-ins", std::to_wstring(plugInCount));
    }

    if (!settings.Get() || (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)) return;
    StartupUpdateResult found =
        RunDueUpdateCheck(settings, UpdateClockNow(), [&](UINT& ttl, Bstr& version, Bstr& description) {
            return RunAbandonableUpdateCheck(feedAddress, false, true, stop, ttl, version, description);
        });
    if (!found.newVersionAvailable) return;
    AppSettings::NewVersionDescription.Set(std::move(found.description));
    AppSettings::NewVersionAvailable.store(true, std::memory_order_release);
}
