#include "tests/support/CursorPlacement.h"

namespace {
// Longer than Wine answers GetCursorPos from the server's copy after a change.
constexpr DWORD kDisplayAnswersAfterMs = 150;
}

bool PlaceCursor(POINT point)
{
    SetCursorPos(point.x > 0 ? point.x - 1 : point.x + 1, point.y);
    SetCursorPos(point.x, point.y);
    Sleep(kDisplayAnswersAfterMs);
    POINT now{};
    return GetCursorPos(&now) && now.x == point.x && now.y == point.y;
}
