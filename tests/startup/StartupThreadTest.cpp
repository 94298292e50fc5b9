/*
 * Runs the startup thread twice: first as the process starts, then with the imaging factory
 * created and wrapped in a recorder. Each run must end with S_OK and the same last activity code.
 * The recorder stands in for g_WicFactory, so every decoder request the thread makes is logged
 * before it is forwarded. The test then checks that exactly one request was made, from another
 * thread in the multithreaded apartment, and that the process's factory is still the one
 * installed. Teardown runs in the reverse order of setup.
 */
#include "Viewer/startup/StartupThread.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/RecordingWicFactory.h"
#include <gtest/gtest.h>
#include <vector>

namespace {
// Starts the thread with null arguments and waits at most ten seconds. A timeout fails the Join
// expectation, but Result is still read and returned.
HRESULT RunStartupThread()
{
    WorkerThread worker;
    EXPECT_EQ(S_OK, StartStartupThread(worker, nullptr, nullptr));
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), worker.Join(10000));
    return worker.Result();
}

// One decoder request as the factory saw it.
struct DecoderRequest {
    GUID container;
    GUID vendor;  // GUID_NULL without a preference
    DWORD thread;
    APTTYPE apartment;
};

// The process's factory with the decoder requests written down.
class WarmUpRecorder : public RecordingWicFactory {
public:
    using RecordingWicFactory::RecordingWicFactory;
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID container, const GUID* vendor, IWICBitmapDecoder** out) override
    {
        APTTYPE type = APTTYPE_CURRENT;
        APTTYPEQUALIFIER qualifier{};
        // A failed query records APTTYPE_CURRENT, which never equals APTTYPE_MTA, so the apartment
        // check then fails rather than passing by chance.
        if (FAILED(CoGetApartmentType(&type, &qualifier))) type = APTTYPE_CURRENT;
        // The request is recorded before it is forwarded, so it appears even when the real decoder
        // creation fails.
        requests.push_back({container, vendor ? *vendor : GUID_NULL, GetCurrentThreadId(), type});
        return RecordingWicFactory::CreateDecoder(container, vendor, out);
    }
    std::vector<DecoderRequest> requests;
};
}

TEST(StartupThread, EndsOnItsOwnWithOrWithoutTheImagingFactory)
{
    // Reset so that the expectation sees only this run's progress.
    LastActivityCode = 0;
    EXPECT_EQ(S_OK, RunStartupThread());
    EXPECT_EQ(29.0, LastActivityCode.load()) << "the thread went through its steps to the last one";

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(S_OK, CreateWicFactory());
    // Attach takes the new object's first reference without adding one, so recorder and
    // g_WicFactory hold the wrapper's only references.
    auto recorder = ComPtr<WarmUpRecorder>::Attach(new WarmUpRecorder(g_WicFactory.Get()));
    g_WicFactory = ComPtr<IWICImagingFactory>(recorder.Get());
    LastActivityCode = 0;
    EXPECT_EQ(S_OK, RunStartupThread());
    EXPECT_EQ(29.0, LastActivityCode.load());
    EXPECT_EQ(recorder.Get(), g_WicFactory.Get()) << "the warm-up leaves the process's factory in place";
    // The HD Photo codec is loaded before the first picture needs it, off this thread.
    ASSERT_EQ(1u, recorder->requests.size());
    const DecoderRequest& warmUp = recorder->requests[0];
    EXPECT_EQ(GUID_ContainerFormatWmp, warmUp.container);
    EXPECT_EQ(GUID_VendorMicrosoft, warmUp.vendor);
    EXPECT_NE(GetCurrentThreadId(), warmUp.thread);
    EXPECT_EQ(APTTYPE_MTA, warmUp.apartment);
    // Both references to the wrapper are dropped before ReleaseWicFactory and CoUninitialize, so
    // nothing of it outlives COM on this thread.
    g_WicFactory = nullptr;
    recorder = nullptr;
    ReleaseWicFactory();
    CoUninitialize();
}
