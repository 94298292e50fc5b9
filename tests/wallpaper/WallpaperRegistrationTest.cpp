// The built, signed library registered as an installer registers it: both scripts, the type library
// and the category; COM then creates the plug-in from the library. Registering classes for COM is
// machine-wide in the prefix, so these tests take the lock of class registration.
#include "Framework/Bstr.h"
#include "Framework/ComPtr.h"
#include "Framework/UniqueModule.h"
#include "Shared/ActionPlugIn.h"
#include "tests/support/RegistryReadBack.h"
#include "tests/support/TestPaths.h"
#include <comcat.h>
#include <gtest/gtest.h>

namespace {
// The plug-in class's key under HKEY_CLASSES_ROOT. The per-user test prefixes it with
// Software\Classes under HKEY_CURRENT_USER.
constexpr wchar_t kClassKey[] = L"CLSID\\{2EFC8013-587A-492D-9EFD-3093B6871EEA}";
// The class the tests ask COM and the library's factory to create.
const CLSID kWallpaperClsid{0x2EFC8013, 0x587A, 0x492D, {0x9E, 0xFD, 0x30, 0x93, 0xB6, 0x87, 0x1E, 0xEA}};

class WallpaperRegistration : public ::testing::Test {
protected:
    // m_path is declared before m_module, so it is built first and LoadLibraryW can use it.
    // Swapping the declarations would make LoadLibraryW read a string not yet constructed.
    WallpaperRegistration()
        : m_path(TestProgramFolder() + L"\\Lumenfold.PlugIn.SetAsWallpaper.dll"), m_module(LoadLibraryW(m_path.c_str()))
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    // The destructor body runs before the members are destroyed, so COM is shut down before the
    // library is released.
    ~WallpaperRegistration() override { CoUninitialize(); }

    template <class Function>
    Function Export(const char* name) const
    {
        // GetProcAddress returns a generic function pointer. Going through void* converts it to
        // the signature the caller names. Each test asserts m_module before calling any export.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module.get(), name)));
    }
    HRESULT Register() const { return Export<HRESULT(STDAPICALLTYPE*)()>("DllRegisterServer")(); }
    HRESULT Unregister() const { return Export<HRESULT(STDAPICALLTYPE*)()>("DllUnregisterServer")(); }
    HRESULT Install(BOOL install, const wchar_t* commandLine) const
    {
        return Export<HRESULT(STDAPICALLTYPE*)(BOOL, const wchar_t*)>("DllInstall")(install, commandLine);
    }

    std::wstring m_path;
    UniqueModule m_module;
};

// Asks the standard category manager for the plug-in category's description in locale 0. Any
// failure yields an empty string, so the comparisons fail instead of the test stopping. The
// returned text is allocated by COM, hence the copy and CoTaskMemFree.
std::wstring CategoryDescription()
{
    ComPtr<ICatInformation> categories;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                                categories.AsVoid())))
        return L"";
    wchar_t* description = nullptr;
    if (FAILED(categories->GetCategoryDesc(CATID_LumenfoldImageStackActionPlugIns, 0, &description))) return L"";
    std::wstring text(description);
    CoTaskMemFree(description);
    return text;
}
}  // namespace

TEST_F(WallpaperRegistration, RegistersItsScriptsTypeLibraryAndCategoryAndComCreatesIt)
{
    ASSERT_TRUE(m_module);
    ASSERT_EQ(S_OK, Register());
    const std::wstring classKey(kClassKey);
    // The default value of InprocServer32 must be the full path the test loaded the library from.
    EXPECT_EQ(m_path, ReadRegistryString(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), nullptr));
    EXPECT_EQ(L"Both", ReadRegistryString(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), L"ThreadingModel"));
    EXPECT_EQ(L"{8B16C253-A2E4-4260-B3B3-3DBF8CAB6B48}",
              ReadRegistryString(HKEY_CLASSES_ROOT, (classKey + L"\\TypeLib").c_str(), nullptr));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, (classKey + L"\\Programmable").c_str()));
    EXPECT_TRUE(RegistryKeyExists(
        HKEY_CLASSES_ROOT, (classKey + L"\\Implemented Categories\\{ECA4A319-8ADD-4311-AF23-FBCF5C955BCD}").c_str()));
    EXPECT_EQ(L"Lumenfold.PlugIn.SetAsWallpaper.1",
              ReadRegistryString(HKEY_CLASSES_ROOT, L"Lumenfold.PlugIn.SetAsWallpaper\\CurVer", nullptr));
    EXPECT_EQ(L"{3A590F2B-A46D-48C5-899D-7AE111F7AF4E}",
              ReadRegistryString(HKEY_CLASSES_ROOT, L"AppID\\Lumenfold.PlugIn.SetAsWallpaper.dll", L"AppID"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{8B16C253-A2E4-4260-B3B3-3DBF8CAB6B48}"));
    EXPECT_EQ(L"Lumenfold ImageStackAction PlugIns", CategoryDescription());

    // A second registration (another plug-in would do the same) leaves one category as it was.
    EXPECT_EQ(S_OK, Register());
    // Registering a second time must still return S_OK and leave the category's description
    // unchanged.
    EXPECT_EQ(L"Lumenfold ImageStackAction PlugIns", CategoryDescription());

    ComPtr<IImageStackActionPlugIn> plugIn;
    ASSERT_EQ(S_OK, CoCreateInstance(kWallpaperClsid, nullptr, CLSCTX_ALL, __uuidof(IImageStackActionPlugIn),
                                     plugIn.AsVoid()));
    Bstr name;
    EXPECT_EQ(S_OK, plugIn->GetDisplayName(&name));
    EXPECT_EQ(L"Set as Wallpaper", name.View());
    // Releasing the plug-in before unregistering keeps no instance alive while its keys are
    // removed.
    plugIn = nullptr;

    EXPECT_EQ(S_OK, Unregister());
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"Lumenfold.PlugIn.SetAsWallpaper"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"AppID\\{3A590F2B-A46D-48C5-899D-7AE111F7AF4E}"));
    // Unregistering removes only this plug-in's own AppID entry. The shared AppID root and the
    // category stay.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_EQ(L"Lumenfold ImageStackAction PlugIns", CategoryDescription()) << "the category stays";
}

TEST_F(WallpaperRegistration, PerUserInstallWritesTheCurrentUsersClasses)
{
    ASSERT_TRUE(m_module);
    // DllInstall's command line selects per-user registration. Install passes USER and uninstall
    // passes user, so the test also shows the word is matched regardless of case.
    ASSERT_EQ(S_OK, Install(TRUE, L"USER"));
    const std::wstring userClassKey = std::wstring(L"Software\\Classes\\") + kClassKey + L"\\InprocServer32";
    EXPECT_EQ(m_path, ReadRegistryString(HKEY_CURRENT_USER, userClassKey.c_str(), nullptr));
    EXPECT_EQ(S_OK, Install(FALSE, L"user"));
    // After uninstall, the whole class key under the user's classes must be gone, not just
    // InprocServer32.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + kClassKey).c_str()));
}

TEST_F(WallpaperRegistration, TheLibrarysFactoryMakesThePlugInButNeverAsAPartOfAnotherObject)
{
    ASSERT_TRUE(m_module);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    ComPtr<IClassFactory> factory;
    // Calls the library's export directly, so this test creates the plug-in without any
    // registration.
    ASSERT_EQ(S_OK, Export<GetClassObject>("DllGetClassObject")(kWallpaperClsid, IID_IClassFactory, factory.AsVoid()));
    ComPtr<IUnknown> plugIn;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, plugIn.AsVoid()));
    // Any object serves as the outer one; only its being there matters.
    for (const IID& iid : {IID_IUnknown, __uuidof(IImageStackActionPlugIn)}) {
        ComPtr<IUnknown> refused;
        // A non-null outer object requests aggregation. The factory must refuse it for each
        // interface and leave the out pointer null.
        EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(plugIn.Get(), iid, refused.AsVoid()));
        EXPECT_FALSE(refused);
    }
}
