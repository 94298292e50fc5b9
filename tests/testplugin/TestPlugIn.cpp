/*
 * A COM in-process server of test plug-ins: DllGetClassObject looks the requested class up in
 * kClasses, whose entries either make a TestPlugIn with a fixed Behaviour or pass the request to
 * the wallpaper library beside this one. Each TestPlugIn appends the host's calls to m_calls, and
 * its text getters return that running list, so a test reads the order of the host's calls from
 * them. Loading, initialize, process and release are written as lines to the log named by
 * LUMENFOLD_TEST_LOG when that variable is set. The faulting, failing and stuck behaviours let
 * tests see how the host copes with a plug-in that crashes, fails or hangs.
 */
#include "Framework/ClassFactory.h"
#include "Framework/ComObject.h"
#include "Framework/ModuleLock.h"
#include "Shared/ActionPlugIn.h"
#include "tests/testplugin/TestPlugIns.h"
#include <string>

namespace {
enum class Behaviour { Recording, Faulting, Failing, StuckInProcess, StuckInInitialize };

// One line in the log of the viewer under test, when there is one.
void NoteInViewerLog(const std::string& what)
{
    wchar_t path[MAX_PATH * 2] = L"";
    // The length is 0 when the variable is unset, and at least the buffer size when the path does
    // not fit; in either case nothing is written.
    const DWORD length = GetEnvironmentVariableW(L"LUMENFOLD_TEST_LOG", path, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return;
    // FILE_APPEND_DATA puts each line at the end of the file, the sharing flags let the viewer
    // keep the log open during the write, and OPEN_ALWAYS creates the file when it is missing.
    const HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    const std::string line = std::string("plug-in\t") + what + "\n";
    DWORD written = 0;
    WriteFile(log, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(log);
}

class TestPlugIn : public IImageStackActionPlugIn {
public:
    explicit TestPlugIn(Behaviour behaviour) : m_behaviour(behaviour) {}
    TestPlugIn(const TestPlugIn&) = delete;
    TestPlugIn& operator=(const TestPlugIn&) = delete;
    ~TestPlugIn() { NoteInViewerLog("released"); }

    void* FindInterface(REFIID iid) noexcept
    {
        return iid == __uuidof(IImageStackActionPlugIn) || iid == IID_IDispatch
                   ? static_cast<IImageStackActionPlugIn*>(this)
                   : nullptr;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Initialize(IUnknown* host, unsigned short langid, IUnknown* stream) override
    {
        NoteInViewerLog("initialize");
        // Sleep(INFINITE) never returns, so the host's call hangs before anything is recorded.
        if (m_behaviour == Behaviour::StuckInInitialize) Sleep(INFINITE);
        // Example: a host pointer, langid 1033 and no stream record Initialize(host,1033,null),
        // and every later getter text begins with it.
        m_calls += L"Initialize(" + std::wstring(host ? L"host" : L"null") + L"," + std::to_wstring(langid) + L"," +
                   std::wstring(stream ? L"stream" : L"null") + L")";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCapabilities(tagLMFISAPCAPABILITIES* capabilities) override
    {
        m_calls += L" GetCapabilities";
        if (m_behaviour == Behaviour::Failing) return E_FAIL;
        *capabilities = LMF_ISAPCAPS_CONFIGURABLE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreferredHotkey(LONG* hotkey) override
    {
        if (m_behaviour == Behaviour::Failing) return E_FAIL;
        *hotkey = m_calls.find(L"GetCapabilities") != std::wstring::npos ? 0x257 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(BSTR* text) override { return Give(L"GetDisplayName", text); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* text) override
    {
        if (m_behaviour == Behaviour::Faulting) {
            // Reading through a null pointer raises an access violation inside the host's call;
            // volatile keeps the compiler from dropping the read.
            volatile int* nowhere = nullptr;
            return HRESULT(*nowhere);
        }
        return Give(L"GetDescription", text);
    }
    HRESULT STDMETHODCALLTYPE GetAuthorInformation(BSTR* text) override { return Give(L"GetAuthorInformation", text); }
    HRESULT STDMETHODCALLTYPE GetVersionInformation(BSTR* text) override
    {
        return Give(L"GetVersionInformation", text);
    }
    HRESULT STDMETHODCALLTYPE Configure(HWND, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Process(HWND, BSTR, BSTR, int, tagLMFISAPPOSTACTIONBEHAVIOR*) override
    {
        NoteInViewerLog("process");
        if (m_behaviour == Behaviour::StuckInProcess) Sleep(INFINITE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel(LONG) override { return E_NOTIMPL; }

private:
    // Each getter answers the calls made so far, its own included.
    HRESULT Give(const wchar_t* name, BSTR* text)
    {
        m_calls += L" ";
        m_calls += name;
        // The name is recorded before the failure check, so a failing object still notes the call,
        // and *text is left unwritten.
        if (m_behaviour == Behaviour::Failing) return E_FAIL;
        *text = SysAllocString(m_calls.c_str());
        return S_OK;
    }

    Behaviour m_behaviour;
    std::wstring m_calls;
};

template <Behaviour behaviour>
HRESULT Create(IUnknown* outer, REFIID iid, void** object)
{
    // The template argument fixes one behaviour for each class entry, and ComObject passes it to
    // TestPlugIn's constructor.
    return ComObject<TestPlugIn>::Create(outer, iid, object, behaviour);
}

// The wallpaper library beside this one makes the object; this library's own code never runs in it.
HRESULT CreateForeign(IUnknown* outer, REFIID iid, void** object)
{
    wchar_t path[MAX_PATH * 2] = L"";
    HMODULE self = nullptr;
    // FROM_ADDRESS finds the module that holds this function, which is this library;
    // UNCHANGED_REFCOUNT takes no reference that would need a FreeLibrary.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CreateForeign), &self);
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH * 2);
    std::wstring library(path, length);
    // Keeps the folder up to and including its last backslash and appends the wallpaper library's
    // file name.
    library = library.substr(0, library.find_last_of(L'\\') + 1) + L"Lumenfold.PlugIn.SetAsWallpaper.dll";
    HMODULE wallpaper = LoadLibraryW(library.c_str());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(wallpaper ? GetProcAddress(wallpaper, "DllGetClassObject") : nullptr));
    if (!getClassObject) return E_FAIL;
    static constexpr CLSID kWallpaper{0x2EFC8013, 0x587A, 0x492D, {0x9E, 0xFD, 0x30, 0x93, 0xB6, 0x87, 0x1E, 0xEA}};
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(kWallpaper, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // The instance comes from the wallpaper library's factory, so its code lies outside this
    // library; the factory is released whether or not creation succeeded.
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

const ServerClass kClasses[] = {
    {kForeignPlugInClsid, &CreateForeign},
    {kRecordingPlugInClsid, &Create<Behaviour::Recording>},
    {kFaultingPlugInClsid, &Create<Behaviour::Faulting>},
    {kFailingPlugInClsid, &Create<Behaviour::Failing>},
    {kStuckInProcessPlugInClsid, &Create<Behaviour::StuckInProcess>},
    {kStuckInInitializePlugInClsid, &Create<Behaviour::StuckInInitialize>},
};
// The file of this library, in UTF-8.
std::string OwnFile(HMODULE self)
{
    wchar_t path[MAX_PATH * 2] = L"";
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH * 2);
    char text[MAX_PATH * 6] = "";
    // A UTF-16 unit takes at most three UTF-8 bytes, so MAX_PATH * 6 bytes hold any path from the
    // MAX_PATH * 2 buffer; a failed conversion returns 0 and gives an empty text.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, int(length), text, int(sizeof(text)), nullptr, nullptr);
    return std::string(text, bytes > 0 ? size_t(bytes) : 0);
}
}  // namespace

// A copy of the library loaded from another file tells it by the file it names.
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*)
{
    // Only the process attach is noted; thread attach and every detach return at once.
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    NoteInViewerLog("loaded " + OwnFile(self));
#ifdef LUMENFOLD_TEST_PLUGIN_FAULTS_AS_IT_LOADS
    // Built with this macro, the library faults in its entry point right after writing the load
    // note, so none of its classes is ever reached.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#endif
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return CanUnloadModule();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return GetServerClassObject(kClasses, clsid, iid, object);
}
