#pragma once
// Owning pointer to an interface of a camera or other device, or of the system's device managers
// and the objects they hand out. A call through it, and the release of the last reference, are calls
// into the device, which may not return for long (a camera busy, asleep or gone): checked builds end
// the process at such a call made while the thread holds any lock but a camera's own call lock,
// naming the lock, as they do at a wait.
#include "Framework/ComPtr.h"
#include "Framework/LockRank.h"
#include <cstddef>
#include <utility>

// Before every call into a device.
inline void BeforeDeviceCall() noexcept
{
    LockOrder::HoldingNoneBut(LockRank::CameraCalls, L"calling into a device");
}

template <class T>
class DevicePtr {
public:
    DevicePtr() noexcept = default;
    DevicePtr(std::nullptr_t) noexcept {}
    // Adds a reference, which the device does not hear of.
    DevicePtr(const DevicePtr& other) noexcept = default;
    DevicePtr(DevicePtr&& other) noexcept = default;
    ~DevicePtr() { Reset(); }

    DevicePtr& operator=(DevicePtr other) noexcept
    {
        Reset();
        m_p.Swap(other.m_p);
        return *this;
    }
    DevicePtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    void Reset() noexcept
    {
        if (!m_p) return;
        BeforeDeviceCall();
        m_p = nullptr;
    }

    T* operator->() const noexcept
    {
        BeforeDeviceCall();
        return m_p.Get();
    }
    // The pointer itself, to hand to a call as its argument.
    T* Get() const noexcept { return m_p.Get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_p); }

    // Out-parameters of creation functions; let go of what was held first.
    T** operator&() noexcept
    {
        Reset();
        return &m_p;
    }
    void** AsVoid() noexcept
    {
        Reset();
        return m_p.AsVoid();
    }

private:
    ComPtr<T> m_p;
};
