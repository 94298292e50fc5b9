/*
 * Keeps the device-creation functions and the pause in one process-wide slot that starts with the
 * system's own. CurrentDevicePlatform hands out a copy of the slot in which each creation first
 * runs the device-call lock check. ScopedDevicePlatform lays a test's set members over the slot
 * and puts the earlier set back when it ends.
 */
#include "Viewer/engine/devices/DevicePlatform.h"
#include "Viewer/engine/devices/DevicePtr.h"
#include "Viewer/engine/devices/DeviceValues.h"
#include "Framework/SeamSlot.h"
#include <utility>

namespace {
DevicePlatform SystemPlatform()
{
    DevicePlatform system;
    system.createWpdManager = [](IPortableDeviceManager** manager) {
        return CoCreateInstance(CLSID_PortableDeviceManager, nullptr, CLSCTX_ALL, __uuidof(IPortableDeviceManager),
                                reinterpret_cast<void**>(manager));
    };
    // The system's collection first; where the system has none, the program's own does the same.
    system.createClientInformation = [](IPortableDeviceValues** values) {
        const HRESULT hr = CoCreateInstance(CLSID_PortableDeviceValues, nullptr, CLSCTX_ALL,
                                            __uuidof(IPortableDeviceValues), reinterpret_cast<void**>(values));
        return hr == REGDB_E_CLASSNOTREG ? CDeviceValues::Create(values) : hr;
    };
    system.createWpdDevice = [](IPortableDevice** device) {
        return CoCreateInstance(CLSID_PortableDeviceFTM, nullptr, CLSCTX_ALL, __uuidof(IPortableDevice),
                                reinterpret_cast<void**>(device));
    };
    system.createWiaManager = [](IWiaDevMgr** manager) {
        return CoCreateInstance(CLSID_WiaDevMgr, nullptr, CLSCTX_ALL, IID_IWiaDevMgr,
                                reinterpret_cast<void**>(manager));
    };
    system.pause = [](DWORD milliseconds) { Sleep(milliseconds); };
    return system;
}

SeamSlot<DevicePlatform>& Slot()
{
    // A function-local static, so the slot is built with the system's functions on first use,
    // whichever thread asks first.
    static SeamSlot<DevicePlatform> slot{LockRank::DevicePlatform, SystemPlatform()};
    return slot;
}

// Each member of the replacement that is set takes the place of the one in force.
void Overlay(DevicePlatform& target, const DevicePlatform& replacement)
{
    if (replacement.createWpdManager) target.createWpdManager = replacement.createWpdManager;
    if (replacement.createClientInformation) target.createClientInformation = replacement.createClientInformation;
    if (replacement.createWpdDevice) target.createWpdDevice = replacement.createWpdDevice;
    if (replacement.createWiaManager) target.createWiaManager = replacement.createWiaManager;
    if (replacement.pause) target.pause = replacement.pause;
}

// A creation asks the system's device services, the program's or a test's alike.
template <class Function>
Function CheckedCreation(Function create)
{
    // The wrapper takes the same out-pointer and returns the creation's HRESULT unchanged, so a
    // caller cannot tell it from the unwrapped function.
    return [create = std::move(create)](auto* created) {
        BeforeDeviceCall();
        return create(created);
    };
}
}

DevicePlatform CurrentDevicePlatform()
{
    // Only the four creations are wrapped; pause makes no call into a device and stays as it is.
    DevicePlatform current = Slot().Copy();
    current.createWpdManager = CheckedCreation(std::move(current.createWpdManager));
    current.createClientInformation = CheckedCreation(std::move(current.createClientInformation));
    current.createWpdDevice = CheckedCreation(std::move(current.createWpdDevice));
    current.createWiaManager = CheckedCreation(std::move(current.createWiaManager));
    return current;
}

ScopedDevicePlatform::ScopedDevicePlatform(DevicePlatform replacement)
{
    Slot().Update([&](DevicePlatform& current) {
        // The set in force is saved and overlaid in the same update, so the saved copy is exactly
        // what was in force before, including replacements from an enclosing scope.
        m_previous = current;
        Overlay(current, replacement);
    });
}

ScopedDevicePlatform::~ScopedDevicePlatform()
{
    // Restores the whole saved set, not only the members this scope replaced.
    Slot().Exchange(std::move(m_previous));
}
