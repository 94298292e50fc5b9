#pragma once
// The codecs of the stress test's pictures, chosen by the last letter of a picture's name before its
// extension (whatever rating prefix a rename put before it): 'n' decodes for real, 's' is a slow
// codec that reads its file a little at a time for some tens of milliseconds (and so fails as soon as
// its decode is given up), 'f' fails at once, 'h' never returns until the test lets the codecs it
// holds go (they then fail). Installed as the process's imaging factory, around the real one, for the
// codecs' lifetime.
#include "Framework/ComPtr.h"
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <wincodec.h>

class StressCodecs {
public:
    StressCodecs();
    StressCodecs(const StressCodecs&) = delete;
    StressCodecs& operator=(const StressCodecs&) = delete;
    // Puts the real factory back; destroyed once every thread that decodes has ended.
    ~StressCodecs();

    // Held codecs fail from now on, until HoldAgain.
    void LetHeldGo() noexcept;
    void HoldAgain() noexcept;
    // Set whenever a codec starts to hold.
    HANDLE CaughtEvent() const noexcept { return m_caught.Get(); }

    // For the codecs: holds the calling thread until the held codecs are let go.
    void Hold() noexcept;

private:
    ComPtr<IWICImagingFactory> m_real;
    const UniqueHandle m_released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_caught{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};
