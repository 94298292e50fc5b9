// The host finds, verifies and creates the plug-ins of the category. The class of the delivered
// wallpaper plug-in is registered here by hand, pointing at the signed library, at an unsigned copy or
// at a copy changed after signing, as the cases need; the language library gives the texts. The test
// plug-in notes each file of it that is loaded in the test's log.
#include "Framework/CriticalSection.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Framework/UniqueModule.h"
#include "Viewer/core/ActionPlugInHost.h"
#include "Viewer/core/PlugInClassRegistration.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include "tests/testplugin/TestPlugIns.h"
#include "tests/testplugin/TestPlugInRegistration.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {
const CLSID kWallpaperClsid{0x2EFC8013, 0x587A, 0x492D, {0x9E, 0xFD, 0x30, 0x93, 0xB6, 0x87, 0x1E, 0xEA}};
constexpr wchar_t kClassKey[] = L"CLSID\\{2EFC8013-587A-492D-9EFD-3093B6871EEA}";

std::wstring SignedPlugIn()
{
    return TestProgramFolder() + L"\\Lumenfold.PlugIn.SetAsWallpaper.dll";
}

std::wstring TestPlugIn()
{
    return TestProgramFolder() + L"\\plugin_test_fake.dll";
}

std::wstring LoadFaultingPlugIn()
{
    return TestProgramFolder() + L"\\plugin_test_load_fault.dll";
}

// Whether a thread started now runs, within a bound that only keeps a failure from hanging the test:
// a thread start waits for the loader's lock.
bool AThreadStartedNowRuns()
{
    const UniqueHandle thread(CreateThread(nullptr, 0, [](void*) -> DWORD { return 7; }, nullptr, 0, nullptr));
    DWORD code = 0;
    return thread && WaitForSingleObject(thread.Get(), 20000) == WAIT_OBJECT_0 &&
           GetExitCodeThread(thread.Get(), &code) && code == 7;
}

std::wstring Hex(LONG code)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08X", unsigned(code));
    return text;
}

class PlugInHost : public ::testing::Test {
protected:
    PlugInHost()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        SetEnvironmentVariableW(L"LUMENFOLD_TEST_LOG", m_log.c_str());
    }
    ~PlugInHost() override
    {
        for (const std::wstring& key : m_registered) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
            RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str());
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + kClassKey).c_str());
        SetEnvironmentVariableW(L"LUMENFOLD_TEST_LOG", nullptr);
        CoUninitialize();
    }

    // The wallpaper class as COM sees it, its server named by path (REG_SZ or REG_EXPAND_SZ).
    void RegisterClass(HKEY root, const std::wstring& prefix, const std::wstring& server, DWORD type = REG_SZ)
    {
        RegisterClassOf(root, prefix, kClassKey, L"Lumenfold.PlugIn.SetAsWallpaper.1", server, type);
    }

    void RegisterClassOf(HKEY root, const std::wstring& prefix, const std::wstring& key, const wchar_t* progIdText,
                         const std::wstring& server, DWORD type = REG_SZ)
    {
        m_registered.push_back(key);
        ASSERT_TRUE(RegisterPlugInClass(root, prefix + key, progIdText, server, type));
    }

    // The files of the test plug-in loaded since the test began, as the plug-in noted them.
    std::vector<std::wstring> LoadedFiles() const
    {
        std::ifstream file{std::filesystem::path(m_log)};
        std::vector<std::wstring> loaded;
        const std::string prefix = "plug-in\tloaded ";
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(prefix, 0) != 0) continue;
            const std::string path = line.substr(prefix.size());
            std::wstring wide(path.size(), L'\0');
            wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), int(wide.size()))));
            loaded.push_back(wide);
        }
        return loaded;
    }

    ActionPlugInRecord Record(WORD language = 0x0409)
    {
        ActionPlugInRecord record;
        record.Clsid = kWallpaperClsid;
        record.LangId = language;
        return record;
    }

    // Asks the host for the recording plug-in, which it refuses with the message of a plug-in that is
    // not loaded, its code and its ProgID, before any file of the plug-in was loaded.
    void ExpectTheRecordingPlugInRefused(LONG code)
    {
        boxes.calls.clear();
        ActionPlugInRecord record = Record();
        record.Clsid = kRecordingPlugInClsid;
        EXPECT_FALSE(ValidateAndCreatePlugIn(record));
        EXPECT_FALSE(record.PlugIn);
        EXPECT_EQ(std::vector<std::wstring>{}, LoadedFiles());
        ASSERT_EQ(1u, boxes.calls.size());
        const std::wstring& text = boxes.calls[0].text;
        EXPECT_NE(std::wstring::npos, text.find(Hex(code))) << text;
        EXPECT_NE(std::wstring::npos, text.find(L"Lumenfold.Test.Recording")) << text;
    }

    // Class keys registered by the test, below the classes root or the user's classes.
    std::vector<std::wstring> m_registered;
    ScopedResourceModule m_language{L"Lumenfold.Core.EN.dll"};
    MessageBoxRecorder boxes;
    TempFolder m_folder;
    const std::wstring m_log = m_folder.File(L"test.log");
};

}  // namespace

TEST_F(PlugInHost, ASignedPlugInOnAnExpandedPathIsCreatedAndQueriedInItsLanguage)
{
    SetEnvironmentVariableW(L"LUMENFOLD_PLUGIN_FOLDER", TestProgramFolder().c_str());
    RegisterClass(HKEY_CLASSES_ROOT, L"", L"%LUMENFOLD_PLUGIN_FOLDER%\\Lumenfold.PlugIn.SetAsWallpaper.dll",
                  REG_EXPAND_SZ);
    EXPECT_EQ(SignedPlugIn(), ReadInprocServer(ClassesScope::Machine, kWallpaperClsid).value_or(InprocServerEntry{}).path);

    std::vector<ActionPlugInRecord> plugIns = CreateActionPlugIns(0x040C);
    ASSERT_EQ(1u, plugIns.size());
    const ActionPlugInRecord& record = plugIns[0];
    EXPECT_EQ(L"Lumenfold.PlugIn.SetAsWallpaper.1", record.ProgId.View());
    EXPECT_EQ(L"Mettre en fond d'\u00e9cran", record.DisplayName.View()) << "Initialize came first, with the language";
    EXPECT_EQ(L"1.0", record.VersionInformation.View());
    EXPECT_FALSE(record.Description.Empty());
    EXPECT_FALSE(record.AuthorInformation.Empty());
    EXPECT_EQ(0u, record.Capabilities);
    EXPECT_EQ(0x257u, record.PreferredHotkey);
    EXPECT_EQ(1u, record.Enabled);
    EXPECT_TRUE(record.PlugIn);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(PlugInHost, UnsignedAndAlteredCopiesAreRefusedWithTheirCodeAndProgId)
{
    TempFolder folder;
    const std::wstring altered = folder.File(L"altered.dll");
    ASSERT_TRUE(CopyFileW(SignedPlugIn().c_str(), altered.c_str(), FALSE));
    {
        std::fstream file(std::filesystem::path(altered), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0x400);
        file.put('\x5A');
    }
    struct Case {
        std::wstring server;
        LONG code;
    };
    const Case cases[] = {
        {TestProgramFolder() + L"\\plugin_test_unsigned.dll", LONG(0x800B0100)},
        {altered, LONG(0x80096010)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Hex(c.code));
        boxes.calls.clear();
        RegisterClass(HKEY_CLASSES_ROOT, L"", c.server);
        ActionPlugInRecord record = Record();
        EXPECT_FALSE(ValidateAndCreatePlugIn(record));
        EXPECT_FALSE(record.PlugIn);
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(Hex(c.code))) << boxes.calls[0].text;
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"Lumenfold.PlugIn.SetAsWallpaper.1")) << boxes.calls[0].text;
        EXPECT_EQ(UINT(MB_TASKMODAL | MB_TOPMOST), boxes.calls[0].type);
    }
}

TEST_F(PlugInHost, ASignatureThePolicyDeclinedToEvaluateIsAccepted)
{
    RegisterClass(HKEY_CLASSES_ROOT, L"", SignedPlugIn());
    ActionPlugInRecord record = Record();
    std::wstring verified;
    EXPECT_TRUE(ValidateAndCreatePlugIn(record, [&](const std::wstring& path) {
        verified = path;
        return LONG(0x80092026);
    }));
    EXPECT_EQ(SignedPlugIn(), verified);
    EXPECT_TRUE(record.PlugIn);
    EXPECT_TRUE(boxes.calls.empty());
}

// Windows shows the user's own classes in HKEY_CLASSES_ROOT, Wine does not: for this process the
// predefined key is pointed at them, so that a host reading HKEY_CLASSES_ROOT would find the class.
class UserClassesMergedIntoClassesRoot {
public:
    UserClassesMergedIntoClassesRoot()
    {
        if (m_userClasses.Create(HKEY_CURRENT_USER, L"Software\\Classes") == ERROR_SUCCESS)
            m_merged = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_userClasses.Get()) == ERROR_SUCCESS;
    }
    UserClassesMergedIntoClassesRoot(const UserClassesMergedIntoClassesRoot&) = delete;
    UserClassesMergedIntoClassesRoot& operator=(const UserClassesMergedIntoClassesRoot&) = delete;
    ~UserClassesMergedIntoClassesRoot()
    {
        if (m_merged) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    }
    bool Merged() const noexcept { return m_merged; }

private:
    RegKey m_userClasses;
    bool m_merged = false;
};

TEST_F(PlugInHost, AClassOfTheCurrentUserAloneIsSkippedSilently)
{
    RegisterClass(HKEY_CURRENT_USER, L"Software\\Classes\\", SignedPlugIn());
    const UserClassesMergedIntoClassesRoot merged;
    ASSERT_TRUE(merged.Merged());
    RegKey seen;
    ASSERT_EQ(ERROR_SUCCESS, seen.Open(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\InprocServer32").c_str(),
                                       KEY_READ))
        << "the merged view shows the user's class";

    EXPECT_FALSE(ReadInprocServer(ClassesScope::Machine, kWallpaperClsid));
    ActionPlugInRecord record = Record();
    bool verified = false;
    EXPECT_FALSE(ValidateAndCreatePlugIn(record, [&](const std::wstring&) {
        verified = true;
        return LONG(0);
    }));
    EXPECT_FALSE(verified) << "the user's server file is not even looked at";
    EXPECT_FALSE(record.PlugIn);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(PlugInHost, CallsInitializeThenTheGettersInOrderAndSkipsOnlyAPlugInThatFaults)
{
    const std::wstring fake = TestPlugIn();
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kRecordingPlugInClsid), L"Lumenfold.Test.Recording", fake);
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kFaultingPlugInClsid), L"Lumenfold.Test.Faulting", fake);
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kFailingPlugInClsid), L"Lumenfold.Test.Failing", fake);

    std::vector<ActionPlugInRecord> plugIns = CreateActionPlugIns(0x0409);
    ASSERT_EQ(2u, plugIns.size());
    const ActionPlugInRecord* recording = nullptr;
    const ActionPlugInRecord* failing = nullptr;
    for (const ActionPlugInRecord& record : plugIns)
        (record.Clsid == kRecordingPlugInClsid ? recording : failing) = &record;
    ASSERT_TRUE(recording && failing);
    EXPECT_EQ(L"Initialize(null,1033,null) GetDisplayName GetDescription GetAuthorInformation GetVersionInformation",
              recording->VersionInformation.View());
    EXPECT_EQ(0x257u, recording->PreferredHotkey) << "GetCapabilities came before GetPreferredHotkey";
    EXPECT_EQ(DWORD(LMF_ISAPCAPS_CONFIGURABLE), recording->Capabilities);

    // Failing getters leave the record empty, and the plug-in is listed all the same.
    EXPECT_EQ(kFailingPlugInClsid, failing->Clsid);
    EXPECT_TRUE(failing->DisplayName.Empty());
    EXPECT_EQ(0u, failing->PreferredHotkey);
    EXPECT_TRUE(failing->PlugIn);

    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(L"A plug-in crashed during initialization (Lumenfold.Test.Faulting)", boxes.calls[0].text);
    EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
}

TEST_F(PlugInHost, AnObjectWhoseCodeIsNotInTheVerifiedFileIsReleasedAndRefused)
{
    const std::wstring fake = TestPlugIn();
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kForeignPlugInClsid), L"Lumenfold.Test.Foreign", fake);
    ActionPlugInRecord record = Record();
    record.Clsid = kForeignPlugInClsid;
    EXPECT_FALSE(ValidateAndCreatePlugIn(record));
    EXPECT_FALSE(record.PlugIn);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"Lumenfold.Test.Foreign")) << boxes.calls[0].text;
}

// COM makes a class of no threading model, or "Single", in the process's main apartment, the
// window's thread, whichever thread asks: such a plug-in is refused with its message before its file
// is loaded. The others are made off that thread ("Apartment" in an apartment of COM's own, reached
// through COM's proxy) and load and answer.
TEST_F(PlugInHost, AClassCOMWouldMakeOnTheWindowsThreadIsRefusedBeforeItsFileLoads)
{
    const RegisteredPlugInTypeLibrary typeLibrary;
    ASSERT_TRUE(typeLibrary.Registered());
    const std::wstring key = PlugInClassKey(kRecordingPlugInClsid);
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", key, L"Lumenfold.Test.Recording", TestPlugIn());
    for (const wchar_t* model : {static_cast<const wchar_t*>(nullptr), L"Single", L"single", L"Free Threaded"}) {
        SCOPED_TRACE(testing::Message() << (model ? model : L"no threading model"));
        ASSERT_TRUE(SetPlugInThreadingModel(key, model));
        ExpectTheRecordingPlugInRefused(REGDB_E_INVALIDVALUE);
    }
    for (const wchar_t* model : {L"Apartment", L"Both", L"Free", L"neutral"}) {
        SCOPED_TRACE(testing::Message() << model);
        ASSERT_TRUE(SetPlugInThreadingModel(key, model));
        boxes.calls.clear();
        ActionPlugInRecord record = Record();
        record.Clsid = kRecordingPlugInClsid;
        EXPECT_TRUE(ValidateAndCreatePlugIn(record));
        EXPECT_TRUE(record.PlugIn);
        EXPECT_EQ(L"Initialize(null,1033,null) GetDisplayName GetDescription GetAuthorInformation GetVersionInformation",
                  record.VersionInformation.View())
            << "the calls reached the plug-in";
        EXPECT_TRUE(boxes.calls.empty());
    }
}

// COM would take the class from another file than the verified one: a class of the same identifier
// that the user registered, which COM reads first on Windows, or a TreatAs that sends COM to another
// class. The plug-in is refused before anything is made: neither file is loaded. (Wine's COM reads no
// class of the user's own, so there only the host's refusal shows the user's class; the TreatAs,
// which Wine follows, shows that the other file is never loaded.)
TEST_F(PlugInHost, AClassCOMWouldTakeFromAnotherFileIsRefusedBeforeAnyFileLoads)
{
    const RegisteredPlugInTypeLibrary typeLibrary;
    ASSERT_TRUE(typeLibrary.Registered());
    const std::wstring other = m_folder.File(L"other.dll");
    ASSERT_TRUE(CopyFileW(TestPlugIn().c_str(), other.c_str(), FALSE)) << "a signed copy, in another file";
    const std::wstring key = PlugInClassKey(kRecordingPlugInClsid);
    const std::wstring treatedAs = PlugInClassKey(kFailingPlugInClsid);
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", key, L"Lumenfold.Test.Recording", TestPlugIn());
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", treatedAs, L"Lumenfold.Test.Failing", other);
    const struct {
        const char* way;
        std::function<void()> redirect;
        std::function<void()> undo;
    } ways[] = {
        {"the user's own class",
         [&] { RegisterClassOf(HKEY_CURRENT_USER, L"Software\\Classes\\", key, L"Lumenfold.Test.Recording", other); },
         [&] { RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str()); }},
        {"a TreatAs",
         [&] {
             RegKey treatAs;
             ASSERT_EQ(ERROR_SUCCESS, treatAs.Create(HKEY_CLASSES_ROOT, (key + L"\\TreatAs").c_str()));
             treatAs.SetString(nullptr, treatedAs.substr(treatedAs.find(L'{')));
         },
         [&] { RegDeleteTreeW(HKEY_CLASSES_ROOT, (key + L"\\TreatAs").c_str()); }},
    };
    for (const auto& way : ways) {
        for (const wchar_t* model : {L"Apartment", L"Both"}) {
            SCOPED_TRACE(testing::Message() << way.way << ", " << model);
            ASSERT_NO_FATAL_FAILURE(way.redirect());
            for (const std::wstring& registered : {key, treatedAs}) ASSERT_TRUE(SetPlugInThreadingModel(registered, model));
            ExpectTheRecordingPlugInRefused(TRUST_E_SUBJECT_NOT_TRUSTED);
            way.undo();
        }
    }
}

// The plug-in's library faults in its entry point as COM loads it. The loader runs the entry point
// holding its lock; the host makes the object where no guard sends the fault back, so the loader
// handles it: it fails the load, and COM the making. The user is told, as of a plug-in that crashed,
// the other plug-ins load, and the process goes on: a thread started afterwards runs, and a library
// loaded afterwards loads.
TEST_F(PlugInHost, APlugInWhoseLibraryFaultsAsItLoadsIsToldOfAndSkippedAndTheProcessGoesOn)
{
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kLoadFaultingPlugInClsid), L"Lumenfold.Test.LoadFault",
                    LoadFaultingPlugIn());
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kRecordingPlugInClsid), L"Lumenfold.Test.Recording",
                    TestPlugIn());

    // What the loader does with the fault, seen by COM: the making fails, with the loader's error.
    ComPtr<IUnknown> made;
    EXPECT_EQ(E_ACCESSDENIED, made.CoCreate(kLoadFaultingPlugInClsid)) << "the loader failed the load";
    EXPECT_FALSE(made);
    EXPECT_EQ(std::vector<std::wstring>{LoadFaultingPlugIn()}, LoadedFiles()) << "its entry point ran";

    std::vector<ActionPlugInRecord> plugIns = CreateActionPlugIns(0x0409);
    ASSERT_EQ(1u, plugIns.size());
    EXPECT_EQ(kRecordingPlugInClsid, plugIns[0].Clsid);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(L"A plug-in crashed during initialization (Lumenfold.Test.LoadFault)", boxes.calls[0].text);
    EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
    EXPECT_EQ(nullptr, GetModuleHandleW(LoadFaultingPlugIn().c_str())) << "the failed library is not left loaded";

    EXPECT_TRUE(AThreadStartedNowRuns());
    const UniqueModule library(LoadLibraryW(SignedPlugIn().c_str()));
    EXPECT_TRUE(library);
}

#ifdef LUMENFOLD_CHECKS
// A plug-in may take its time, wait for the window or call back: whatever the call into it (its
// making, a method, the AddRef of a copy, its release), made holding a lock it ends the checked
// process at once, naming the lock. Holding none, each goes through.
TEST_F(PlugInHost, ACallIntoAPlugInWhileHoldingALockEndsTheCheckedProcessNamingTheLock)
{
    RegisterClassOf(HKEY_CLASSES_ROOT, L"", PlugInClassKey(kRecordingPlugInClsid), L"Lumenfold.Test.Recording",
                    TestPlugIn());
    PlugInPtr made;
    ASSERT_EQ(S_OK, made.Create(kRecordingPlugInClsid));
    const struct {
        const char* call;
        std::function<void(PlugInPtr&)> make;
    } calls[] = {
        {"its making", [](PlugInPtr&) { PlugInPtr().Create(kRecordingPlugInClsid); }},
        {"a method", [](PlugInPtr& plugIn) {
             LONG hotkey = 0;
             plugIn->GetPreferredHotkey(&hotkey);
         }},
        {"a copy", [](PlugInPtr& plugIn) { PlugInPtr copy(plugIn); }},
        {"its release", [](PlugInPtr& plugIn) { plugIn.Reset(); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        EXPECT_DEATH(
            {
                CriticalSection list(LockRank::List);
                CriticalSectionScope held(list);
                c.make(made);
            },
            "a call into a plug-in while holding the list lock .rank 200.");
    }
    for (const auto& c : calls) c.make(made);
    EXPECT_FALSE(made);
}
#endif
