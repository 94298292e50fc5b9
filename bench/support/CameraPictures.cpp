/*
 * Makes the camera-sized JPEGs that the benchmarks share, and reads them back with nothing but the
 * imaging factory. CameraFolder makes the factory if it is missing, builds a folder for each
 * picture size in the temporary directory, writes through WriteCameraJpeg only the pictures that
 * are missing or empty, and then trims higher-numbered ones. WriteCameraJpeg and
 * DecodeWithPlatform both use the global g_WicFactory, so it has to exist before either is called.
 */
#include "bench/support/CameraPictures.h"
#include "Framework/ComPtr.h"
#include "Viewer/imaging/WicFactory.h"
#include <wincodec.h>
#include <algorithm>
#include <cstdio>
#include <cwchar>

CameraSetup CameraSetupFromArguments(int argc, wchar_t** argv)
{
    CameraSetup setup;
    // _wtoi gives 0 for text that is no number, so a bad count still makes 2 pictures, and at
    // least one step follows the first.
    if (argc > 1) setup.pictures = std::max(2, _wtoi(argv[1]));
    // The size is taken only when width and height are both given, so a lone width keeps the
    // default 6000 x 4000; each side is at least 16.
    if (argc > 3) {
        setup.width = UINT(std::max(16, _wtoi(argv[2])));
        setup.height = UINT(std::max(16, _wtoi(argv[3])));
    }
    return setup;
}

HRESULT WriteCameraJpeg(const std::wstring& path, UINT width, UINT height, int seed)
{
    const UINT stride = width * 3;
    std::vector<BYTE> pixels(size_t(stride) * height);
    // Each seed starts the grain at a different value, so the pictures differ; the grain steps
    // once per pixel, and its top 3 bits (0 to 7) are added to the gradients.
    uint32_t grain = 0x9E3779B9u * uint32_t(seed + 1);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            grain = grain * 1664525u + 1013904223u;
            BYTE* pixel = &pixels[size_t(y) * stride + 3 * x];
            // In BGR order, blue rises from left to right and green from top to bottom: x = 3000
            // of 6000 gives 3000 * 255 / 6000 = 127, plus 0 to 7 of grain. Red steps every 32
            // pixels along the diagonal and shifts by 9 for each seed.
            pixel[0] = BYTE((x * 255 / width + (grain >> 29)) & 0xFF);
            pixel[1] = BYTE((y * 255 / height + (grain >> 29)) & 0xFF);
            pixel[2] = BYTE(((x + y) / 32 + seed * 9) & 0xFF);
        }
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    // Each call runs only if every call before it succeeded, so the HRESULT returned is the one
    // from the first call that failed.
    HRESULT hr = g_WicFactory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat24bppBGR, stride,
                                                      UINT(pixels.size()), pixels.data(), &bitmap);
    if (SUCCEEDED(hr)) hr = g_WicFactory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = g_WicFactory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->WriteSource(bitmap.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

std::vector<std::wstring> CameraFolder(const CameraSetup& setup, std::wstring& folderOut)
{
    if (FAILED(CreateWicFactoryIfMissing())) {
        std::fwprintf(stderr, L"no imaging factory\n");
        return {};
    }
    const UINT width = setup.width, height = setup.height;
    wchar_t temp[MAX_PATH];
    // GetTempPathW ends its result with a backslash, so the name follows it directly; the size in
    // the name keeps pictures of different sizes apart.
    GetTempPathW(MAX_PATH, temp);
    folderOut = std::wstring(temp) + L"lumenfold-bench-camera-" + std::to_wstring(width) + L"x" +
                std::to_wstring(height);
    CreateDirectoryW(folderOut.c_str(), nullptr);
    std::vector<std::wstring> paths;
    for (int i = 0; i < setup.pictures; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\IMG_%04d.jpg", i + 1);
        const std::wstring path = folderOut + name;
        // A picture left empty by a run that ended while writing it is made again.
        WIN32_FILE_ATTRIBUTE_DATA attributes = {};
        // Any size above zero counts as whole, so a file of the right name is reused without its
        // content being checked.
        const bool whole = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) &&
                           (attributes.nFileSizeLow || attributes.nFileSizeHigh);
        if (!whole && FAILED(WriteCameraJpeg(path, width, height, i))) {
            std::fwprintf(stderr, L"cannot write %ls\n", path.c_str());
            return {};
        }
        paths.push_back(path);
    }
    // Pictures left by an earlier run that asked for more would be stepped through as well.
    for (int i = setup.pictures;; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\IMG_%04d.jpg", i + 1);
        if (!DeleteFileW((folderOut + name).c_str())) break;
    }
    return paths;
}

bool DecodeWithPlatform(const std::wstring& path, bool convert, std::vector<BYTE>* kept)
{
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (FAILED(g_WicFactory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                       WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)))
        return false;
    ComPtr<IWICBitmapSource> source(frame.Get());
    UINT bytesPerPixel = 3;
    if (convert) {
        ComPtr<IWICFormatConverter> converter;
        if (FAILED(g_WicFactory->CreateFormatConverter(&converter)) ||
            FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeCustom)))
            return false;
        source = ComPtr<IWICBitmapSource>(converter.Get());
        bytesPerPixel = 4;
    }
    // Rows are rounded up to a multiple of 4 bytes: a width of 17 at 3 bytes is 51 bytes, stored
    // as 52; 6000 at 3 bytes is 18000 and stays.
    const UINT stride = (width * bytesPerPixel + 3) & ~3u;
    const size_t bytes = size_t(stride) * height;
    std::vector<BYTE> fresh;
    // kept only grows, so once the largest picture has been decoded, later calls allocate nothing.
    std::vector<BYTE>& pixels = kept ? *kept : fresh;
    if (pixels.size() < bytes) pixels.resize(bytes);
    // A null rectangle asks for the whole frame; the decoding, and the converting when asked, are
    // done inside this call.
    return SUCCEEDED(source->CopyPixels(nullptr, stride, UINT(bytes), pixels.data()));
}
