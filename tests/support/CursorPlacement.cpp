#include "tests/support/CursorPlacement.h"

namespace {
// Longer than Wine answers GetCursorPos from the server's copy after a change, and than a program's
// echo of a move takes to reach the server on an idle machine.
constexpr DWORD kDisplayAnswersAfterMs = 150;
constexpr DWORD kPlaceTimeoutMs = 5000;

bool CursorAt(POINT point)
{
    POINT now{};
    return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
}
}

bool PlaceCursor(POINT point)
{
    const POINT beside{point.x > 0 ? point.x - 1 : point.x + 1, point.y};
    const ULONGLONG end = GetTickCount64() + kPlaceTimeoutMs;
    do {
        SetCursorPos(beside.x, beside.y);
        Sleep(kDisplayAnswersAfterMs);
        SetCursorPos(point.x, point.y);
        Sleep(kDisplayAnswersAfterMs);
        if (CursorAt(point)) return true;
    } while (GetTickCount64() < end);
    return false;
}
