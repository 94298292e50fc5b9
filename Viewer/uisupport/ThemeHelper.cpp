/*
 * Wraps the visual-styles functions without linking them. The constructor loads UxTheme.dll by
 * name, or loads nothing for Library::None, and the module owner frees it. Each wrapper looks its
 * function up with GetProcAddress at every call and returns FALSE, null or E_NOTIMPL when the
 * module or export is absent.
 */
#include "Viewer/uisupport/ThemeHelper.h"

namespace {
// Built during static initialisation, so the library is loaded before the entry runs.
const CThemeHelper g_themeHelper;
}

CThemeHelper::CThemeHelper(Library library) noexcept
    : m_module(library == Library::Load ? LoadLibraryW(L"UxTheme.dll") : nullptr)
{
}

const CThemeHelper& CThemeHelper::Process() noexcept
{
    return g_themeHelper;
}

FARPROC CThemeHelper::Function(const char* name) const noexcept
{
    // Without a module every lookup is null.
    return m_module ? GetProcAddress(m_module.get(), name) : nullptr;
}

BOOL CThemeHelper::IsAppThemed() const noexcept
{
    // Lookup only casts the address; the signature given must match the export.
    auto isAppThemed = Lookup<BOOL(WINAPI*)()>("IsAppThemed");
    // A missing function counts as not themed.
    return isAppThemed && isAppThemed();
}

HTHEME CThemeHelper::OpenThemeData(HWND window, const wchar_t* classList) const noexcept
{
    auto openThemeData = Lookup<HTHEME(WINAPI*)(HWND, LPCWSTR)>("OpenThemeData");
    return openThemeData ? openThemeData(window, classList) : nullptr;
}

HRESULT CThemeHelper::GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* area, THEMESIZE kind,
                                       SIZE* size) const noexcept
{
    auto getThemePartSize =
        Lookup<HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE*)>("GetThemePartSize");
    return getThemePartSize ? getThemePartSize(theme, dc, part, state, area, kind, size) : E_NOTIMPL;
}

HRESULT CThemeHelper::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* area,
                                          const RECT* clip) const noexcept
{
    auto drawThemeBackground =
        Lookup<HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPCRECT)>("DrawThemeBackground");
    return drawThemeBackground ? drawThemeBackground(theme, dc, part, state, area, clip) : E_NOTIMPL;
}

HRESULT CThemeHelper::CloseThemeData(HTHEME theme) const noexcept
{
    auto closeThemeData = Lookup<HRESULT(WINAPI*)(HTHEME)>("CloseThemeData");
    return closeThemeData ? closeThemeData(theme) : E_NOTIMPL;
}

HPAINTBUFFER CThemeHelper::BeginBufferedPaint(HDC target, const RECT* area, BP_BUFFERFORMAT format,
                                              BP_PAINTPARAMS* parameters, HDC* buffer) const noexcept
{
    auto beginBufferedPaint =
        Lookup<HPAINTBUFFER(WINAPI*)(HDC, const RECT*, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC*)>("BeginBufferedPaint");
    // A null buffer tells the caller to paint directly.
    return beginBufferedPaint ? beginBufferedPaint(target, area, format, parameters, buffer) : nullptr;
}

HRESULT CThemeHelper::EndBufferedPaint(HPAINTBUFFER paintBuffer, BOOL updateTarget) const noexcept
{
    auto endBufferedPaint = Lookup<HRESULT(WINAPI*)(HPAINTBUFFER, BOOL)>("EndBufferedPaint");
    return endBufferedPaint ? endBufferedPaint(paintBuffer, updateTarget) : E_NOTIMPL;
}
