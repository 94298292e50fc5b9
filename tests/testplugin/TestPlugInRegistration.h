#pragma once
// A plug-in class registered as an installer registers one, for the tests that have the host find it,
// and the interface's type library that a plug-in in another apartment needs.
#include "Framework/ComPtr.h"
#include "Framework/RegKey.h"
#include "tests/support/TestPaths.h"
#include <windows.h>
#include <string>

// "CLSID\{...}": the class's key below a classes root.
inline std::wstring PlugInClassKey(const CLSID& clsid)
{
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// The class's ProgID, its place in the action plug-in category and its in-process server (named by
// a REG_SZ or REG_EXPAND_SZ path) with the threading model "Both", under classKey of root. False when
// a key could not be made.
inline bool RegisterPlugInClass(HKEY root, const std::wstring& classKey, const wchar_t* progIdText,
                                const std::wstring& server, DWORD type = REG_SZ)
{
    constexpr wchar_t kCategorySubkey[] = L"\\Implemented Categories\\{ECA4A319-8ADD-4311-AF23-FBCF5C955BCD}";
    RegKey classes, progId, category, serverKey;
    if (classes.Create(root, classKey.c_str()) != ERROR_SUCCESS ||
        progId.Create(root, (classKey + L"\\ProgID").c_str()) != ERROR_SUCCESS ||
        category.Create(root, (classKey + kCategorySubkey).c_str()) != ERROR_SUCCESS ||
        serverKey.Create(root, (classKey + L"\\InprocServer32").c_str()) != ERROR_SUCCESS)
        return false;
    progId.SetString(nullptr, progIdText);
    serverKey.SetString(L"ThreadingModel", L"Both");
    return RegSetValueExW(serverKey.Get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(server.c_str()),
                          DWORD((server.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The class's server (below HKEY_CLASSES_ROOT) gets this threading model; null: none at all.
inline bool SetPlugInThreadingModel(const std::wstring& classKey, const wchar_t* model)
{
    RegKey server;
    if (server.Open(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    return (model ? server.SetString(L"ThreadingModel", model) : server.DeleteValue(L"ThreadingModel")) ==
           ERROR_SUCCESS;
}

// The plug-in interface's type library (the delivered plug-in's) registered for its scope, as that
// plug-in's installer registers it: COM reaches a plug-in made in another apartment through it.
class RegisteredPlugInTypeLibrary {
public:
    RegisteredPlugInTypeLibrary()
    {
        const std::wstring plugIn = TestProgramFolder() + L"\\Lumenfold.PlugIn.SetAsWallpaper.dll";
        ComPtr<ITypeLib> library;
        TLIBATTR* attributes = nullptr;
        if (FAILED(LoadTypeLibEx(plugIn.c_str(), REGKIND_REGISTER, &library)) || FAILED(library->GetLibAttr(&attributes)))
            return;
        m_attributes = *attributes;
        library->ReleaseTLibAttr(attributes);
        m_registered = true;
    }
    RegisteredPlugInTypeLibrary(const RegisteredPlugInTypeLibrary&) = delete;
    RegisteredPlugInTypeLibrary& operator=(const RegisteredPlugInTypeLibrary&) = delete;
    ~RegisteredPlugInTypeLibrary()
    {
        if (m_registered)
            UnRegisterTypeLib(m_attributes.guid, m_attributes.wMajorVerNum, m_attributes.wMinorVerNum,
                              m_attributes.lcid, m_attributes.syskind);
    }
    bool Registered() const noexcept { return m_registered; }

private:
    TLIBATTR m_attributes{};
    bool m_registered = false;
};
