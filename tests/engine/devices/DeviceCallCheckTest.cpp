#include "Framework/CriticalSection.h"
#include "Viewer/engine/devices/DeviceRecord.h"
#include "tests/engine/devices/FakeDevices.h"
#include <gtest/gtest.h>

#ifdef LUMENFOLD_CHECKS
namespace {
// A call into a device may not return for long (a camera asleep, busy or gone): checked builds end
// the process at one made while the thread holds a lock, naming the lock, as they do at a wait. A
// call through a device's pointer, a creation through the device platform and the release of the
// last reference are each one.
TEST(DeviceCallCheck, ACallIntoADeviceUnderALockFailsAtOnceNamingTheLock)
{
    FakeDeviceWorld world;
    const ScopedDevicePlatform seam(world.Platform());
    EXPECT_DEATH(
        {
            DevicePtr<IPortableDeviceManager> manager;
            CurrentDevicePlatform().createWpdManager(&manager);
            CriticalSection list(LockRank::List);
            CriticalSectionScope listed(list);
            manager->RefreshDeviceList();
        },
        "calling into a device while holding the list lock .rank 200.");
    EXPECT_DEATH(
        {
            CriticalSection watch(LockRank::DeviceWatch);
            CriticalSectionScope watching(watch);
            DevicePtr<IWiaDevMgr> manager;
            CurrentDevicePlatform().createWiaManager(&manager);
        },
        "calling into a device while holding the device watch lock .rank 700.");
    EXPECT_DEATH(
        {
            DevicePtr<IWiaDevMgr> manager;
            CurrentDevicePlatform().createWiaManager(&manager);
            CriticalSection watch(LockRank::DeviceWatch);
            CriticalSectionScope watching(watch);
            manager = nullptr;
        },
        "calling into a device while holding the device watch lock .rank 700.");
}

// A camera's own call lock is the one lock a call into a device is made in; nothing is taken under it.
TEST(DeviceCallCheck, OnlyACamerasCallLockIsHeldAcrossACallAndNothingIsTakenUnderIt)
{
    FakeDeviceWorld world;
    const ScopedDevicePlatform seam(world.Platform());
    WiaCamera camera;
    DevicePtr<IWiaDevMgr> manager;
    ASSERT_EQ(S_OK, CurrentDevicePlatform().createWiaManager(&manager));
    {
        CriticalSectionScope calls(camera.calls);
        DevicePtr<IEnumWIA_DEV_INFO> devices;
        EXPECT_EQ(S_OK, manager->EnumDeviceInfo(WIA_DEVINFO_ENUM_LOCAL, &devices));
        devices = nullptr;
    }
    EXPECT_DEATH(
        {
            CriticalSectionScope calls(camera.calls);
            CriticalSection files(LockRank::FileSeam);
            CriticalSectionScope filed(files);
        },
        "taking the file seam lock .rank 965. while holding the camera calls lock .rank 990.");
}
}
#endif
