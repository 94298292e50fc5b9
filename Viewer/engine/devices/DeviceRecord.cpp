#include "Viewer/engine/devices/DeviceRecord.h"
#include "Viewer/engine/devices/DeviceEventCallbacks.h"

DeviceRecord::DeviceRecord(bool wia, std::wstring id) : wia(wia), id(std::move(id)) {}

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
    // A transfer in a call into the camera keeps it, and lets go of it after its call.
    if (camera) camera->gone = true;
    camera = nullptr;
    if (device && !cookie.empty()) device->Unadvise(cookie.c_str());
    cookie.clear();
    wpdCallback = nullptr;
    device = nullptr;
}

DeviceManagers DeviceWatchState::Managers()
{
    DeviceManagers managers;
    CriticalSectionScope guard(lock);
    managers.clientInformation = clientInformation;
    managers.wpd = wpdManager;
    managers.wia = wiaManager;
    return managers;
}

bool DeviceWatchState::Knows(const std::wstring& deviceId)
{
    CriticalSectionScope guard(lock);
    return devices.count(deviceId) != 0;
}

void DeviceWatchState::Add(std::unique_ptr<DeviceRecord> record)
{
    {
        CriticalSectionScope guard(lock);
        const bool watching = wiaMode ? static_cast<bool>(wiaManager) : static_cast<bool>(wpdManager);
        if (watching && !devices.count(record->id)) {
            std::wstring id = record->id;
            devices.emplace(std::move(id), std::move(record));
            return;
        }
    }
    record.reset();
}
