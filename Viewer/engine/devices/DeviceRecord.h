#pragma once
// One connected camera or imaging device of the device watcher, and the state the watcher shares
// with the device's event callbacks and with the transfers they start on the thread pool.
//
// Ownership: the shared state is reference counted. The watcher holds it while it watches; every
// queued or running transfer holds it too, so a transfer that outlives the watcher's stop or the
// device's removal finds the device gone from the map, never freed memory. Callbacks hold it only
// weakly, and disconnecting a record cuts its callback off first. Records are found by their
// identifier under the state's lock, and used only while it is held.
//
// No lock of the state is held across a call into a device: a camera may take seconds to answer,
// and the main window asks the state for its devices ten times a second. An image-acquisition
// camera's calls are serialised by a lock of its own (WiaCamera), which its transfers share.
#include "Framework/Bstr.h"
#include "Framework/ComPtr.h"
#include "Framework/CriticalSection.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/engine/devices/DevicePlatform.h"
#include "Viewer/engine/devices/DevicePtr.h"
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CWpdEventCallback;
class CWiaEventCallback;
struct ImportQuestion;

// An image-acquisition camera as its transfers reach it: its root item, and the lock held across
// every call into the camera (not every driver takes calls from two threads at once), under which
// nothing else is taken. Shared by the camera's record and each of its transfers: the last holder
// lets go of the root item, so that neither a removal nor the end of the watch waits for a call
// under way, and no call is made once the camera is let go of.
struct WiaCamera {
    CriticalSection calls{LockRank::CameraCalls};
    DevicePtr<IWiaItem> rootItem;
    // Set as the record lets go of the camera: its transfers make no further call.
    std::atomic<bool> gone{false};
};

struct DeviceRecord {
    DeviceRecord(bool wia, std::wstring id);
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;
    ~DeviceRecord();

    // Ends the device's events and lets go of its objects; a record disconnected twice is left as it
    // is. Calls into the device: never under the watch's lock.
    void Disconnect() noexcept;
    // Connected for import: its events reach a callback.
    bool Connected() const noexcept;

    const bool wia;
    const std::wstring id;

    // Portable devices: the open device, its event callback and the cookie that ends the events.
    DevicePtr<IPortableDevice> device;
    ComPtr<CWpdEventCallback> wpdCallback;
    std::wstring cookie;

    // Image acquisition: the device information, the camera, the callback and the two registrations
    // (new item, device gone).
    LONG wiaType = 0;
    Bstr vendorDescription;
    Bstr deviceName;
    Bstr deviceDescription;
    std::shared_ptr<WiaCamera> camera;
    ComPtr<CWiaEventCallback> wiaCallback;
    DevicePtr<IUnknown> itemCreatedRegistration;
    DevicePtr<IUnknown> disconnectedRegistration;
};

// Copies of the watch's interface pointers, to call through with no lock held.
struct DeviceManagers {
    DevicePtr<IPortableDeviceValues> clientInformation;
    DevicePtr<IPortableDeviceManager> wpd;
    DevicePtr<IWiaDevMgr> wia;
};

struct DeviceWatchState : std::enable_shared_from_this<DeviceWatchState> {
    DeviceWatchState(bool wiaMode, HWND frame, DevicePlatform platform)
        : wiaMode(wiaMode), frame(frame), platform(std::move(platform))
    {
    }
    DeviceWatchState(const DeviceWatchState&) = delete;
    DeviceWatchState& operator=(const DeviceWatchState&) = delete;

    const bool wiaMode;
    // The main window: it names the import folder and hears of removed devices.
    const HWND frame;
    const DevicePlatform platform;

    DeviceManagers Managers();
    // Whether the map holds the device.
    bool Knows(const std::wstring& deviceId);
    // Puts a connected record into the map, unless its device is there already or the watch has let
    // go of its manager (it ends); a record not put in is let go of, outside the lock.
    void Add(std::unique_ptr<DeviceRecord> record);

    // Guards the map and the three interface pointers; a caller copies a pointer under it and calls
    // through the copy after.
    CriticalSection lock{LockRank::DeviceWatch};
    std::map<std::wstring, std::unique_ptr<DeviceRecord>> devices;
    DevicePtr<IPortableDeviceValues> clientInformation;
    DevicePtr<IPortableDeviceManager> wpdManager;
    DevicePtr<IWiaDevMgr> wiaManager;

    // Ends the watch: sets stopped, then ended.
    void End() noexcept
    {
        stopped = true;
        SetEvent(ended.Get());
    }

    // The questions of the transfers waiting for the user's answer, oldest first, under the lock;
    // the window's thread asks them (ImportQuestion.h).
    std::deque<std::shared_ptr<ImportQuestion>> questions;

    // Set when the watch ends: transfers waiting for a busy device give up.
    std::atomic<bool> stopped{false};
    // Set with stopped: a transfer waiting for the user's answer stops waiting.
    const UniqueHandle ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Transfers queued or running.
    std::atomic<long> pendingTransfers{0};
};
