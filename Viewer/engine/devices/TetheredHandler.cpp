/*
 * Implements the AutoPlay handler class as an object whose event methods accept every call and do
 * nothing. It also builds the registry script that names the viewer as the class's local server
 * and ties it to the portable devices' pictures event. The two registration functions turn that
 * script into registry writes through Registrar, replacing %MODULE% with the program path.
 * TetheredHandlerClassObject keeps the cookie from CoRegisterClassObject so that Revoke can undo
 * the registration once.
 */
#include "Viewer/engine/devices/TetheredHandler.h"
#include "Framework/ClassFactory.h"
#include "Framework/ComObject.h"
#include "Framework/ComPtr.h"

namespace {
constexpr auto ClassesRoot = RegistryHive::ClassesRoot;
constexpr auto LocalMachine = RegistryHive::LocalMachine;
constexpr auto DeleteKey = OnRemoval::DeleteKey;
constexpr auto DeleteValues = OnRemoval::DeleteValues;

constexpr wchar_t kTetheredText[] = L"Lumenfold's Tethered Shooting Handler";
// The value name under the event key. It must equal the last part of kTetheredAutoPlayHandlerKey,
// since AutoPlay finds the handler's key by this name.
constexpr wchar_t kHandlerName[] = L"Brenholt.Lumenfold.ShootTethered";

// The class table that Register hands to GetServerClassObject.
const ServerClass kTetheredClasses[] = {{CLSID_TetheredHandler, &ComObject<CTetheredHandler>::Create<>}};
}

HRESULT CTetheredHandler::Initialize(LPCWSTR)
{
    return S_OK;
}

HRESULT CTetheredHandler::HandleEvent(LPCWSTR, LPCWSTR, LPCWSTR)
{
    return S_OK;
}

HRESULT CTetheredHandler::HandleEventWithContent(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, IDataObject*)
{
    return S_OK;
}

void* CTetheredHandler::FindInterface(REFIID iid) noexcept
{
    // Answers only IHWEventHandler with this object; every other identifier gets null.
    return iid == IID_IHWEventHandler ? static_cast<IHWEventHandler*>(this) : nullptr;
}

std::vector<RegistryEntry> TetheredHandlerRegistryScript()
{
    // Parent keys come before their subkeys. The CLSID paths repeat kTetheredHandlerClsid as a
    // literal, so the two must change together. DeleteValues on the shared event key removes only
    // this handler's value, which leaves other handlers of the event in place.
    return {
        {ClassesRoot, L"Brenholt.Lumenfold.TetheredHandler", {{nullptr, kTetheredText}}, DeleteKey},
        {ClassesRoot, L"Brenholt.Lumenfold.TetheredHandler\\CLSID", {{nullptr, kTetheredHandlerClsid}}, DeleteKey},
        {ClassesRoot, L"Brenholt.Lumenfold.TetheredHandler\\CurVer", {{nullptr, kTetheredHandlerProgId}}, DeleteKey},
        {ClassesRoot, L"Brenholt.Lumenfold.TetheredHandler.1", {{nullptr, kTetheredText}}, DeleteKey},
        {ClassesRoot, L"Brenholt.Lumenfold.TetheredHandler.1\\CLSID", {{nullptr, kTetheredHandlerClsid}}, DeleteKey},
        {ClassesRoot, L"CLSID\\{D8A6AFCA-98F9-4E87-9898-41D4F248B135}", {{nullptr, kTetheredText}}, DeleteKey},
        {ClassesRoot, L"CLSID\\{D8A6AFCA-98F9-4E87-9898-41D4F248B135}\\ProgID", {{nullptr, kTetheredHandlerProgId}},
         DeleteKey},
        {ClassesRoot, L"CLSID\\{D8A6AFCA-98F9-4E87-9898-41D4F248B135}\\VersionIndependentProgID",
         {{nullptr, kTetheredHandlerIndependentProgId}}, DeleteKey},
        {ClassesRoot, L"CLSID\\{D8A6AFCA-98F9-4E87-9898-41D4F248B135}\\LocalServer32", {{nullptr, L"\"%MODULE%\""}},
         DeleteKey},
        {LocalMachine, kTetheredAutoPlayHandlerKey,
         {{L"Provider", L"Lumenfold"},
          {L"Action", L"Shoot tethered"},
          {L"DefaultIcon", L"%MODULE%"},
          {L"ProgID", kTetheredHandlerProgId},
          {L"InitCmdLine", L""}},
         DeleteKey},
        {LocalMachine, kTetheredAutoPlayEventKey, {{kHandlerName, L""}}, DeleteValues},
    };
}

HRESULT RegisterTetheredHandler(const RegistryRoots& roots, const std::wstring& programPath) noexcept
{
    return CatchAsHResult([&] {
        // Every %MODULE% is replaced with programPath. LocalServer32 wraps it in quotes, so a path
        // with spaces stays one argument.
        const Registrar registrar(TetheredHandlerRegistryScript(), {{L"%MODULE%", programPath}});
        const HRESULT hr = registrar.Register(roots);
        // Half a registration would offer AutoPlay a handler that cannot start.
        if (FAILED(hr)) registrar.Unregister(roots);
        return hr;
    });
}

HRESULT UnregisterTetheredHandler(const RegistryRoots& roots) noexcept
{
    // Removing keys needs no placeholders, so the replacement map is empty.
    return CatchAsHResult([&] { return Registrar(TetheredHandlerRegistryScript(), {}).Unregister(roots); });
}

HRESULT TetheredHandlerClassObject::Register() noexcept
{
    // A second Register while already registered returns S_FALSE and keeps the first cookie.
    if (m_cookie) return S_FALSE;
    ComPtr<IClassFactory> factory;
    HRESULT hr = GetServerClassObject(kTetheredClasses, CLSID_TetheredHandler, IID_IClassFactory,
                                      factory.AsVoid());
    if (SUCCEEDED(hr))
        hr = CoRegisterClassObject(CLSID_TetheredHandler, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &m_cookie);
    return hr;
}

void TetheredHandlerClassObject::Revoke() noexcept
{
    // std::exchange zeroes the cookie before revoking, so a second Revoke, such as the
    // destructor's after an explicit call, does nothing.
    if (m_cookie) CoRevokeClassObject(std::exchange(m_cookie, 0));
}
