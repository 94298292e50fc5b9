#include "Viewer/engine/devices/DeviceRecord.h"
#include "Viewer/engine/devices/DeviceEventCallbacks.h"

DeviceRecord::DeviceRecord(bool wia, std::wstring id, CriticalSection& watchLock)
    : wia(wia), id(std::move(id)), m_watchLock(watchLock)
{
}

DeviceRecord::~DeviceRecord()
{
    Disconnect();
}

bool DeviceRecord::Connected() const noexcept
{
    return wia ? static_cast<bool>(itemCreatedRegistration) : static_cast<bool>(wpdCallback);
}

void DeviceRecord::Disconnect() noexcept
{
    if (wiaCallback) wiaCallback->ClearTarget();
    if (wpdCallback) wpdCallback->ClearTarget();
    // Releasing a registration ends its events. Not under the watch's lock: the end of the events
    // can wait for an event being delivered, whose callback may be waiting for the lock.
    itemCreatedRegistration = nullptr;
    disconnectedRegistration = nullptr;
    wiaCallback = nullptr;
    if (rootItem) {
        // The last release of the root item is a call into the device like every other: not while
        // a transfer of another device is in one.
        CriticalSectionScope lock(m_watchLock);
        rootItem = nullptr;
    }
    if (device && !cookie.empty()) device->Unadvise(cookie.c_str());
    cookie.clear();
    wpdCallback = nullptr;
    device = nullptr;
}
