#pragma once
// The messages that the skinned bar and the menu panel pass on unchanged to the window above them,
// so that their buttons' commands and their controls' notifications reach the frame: commands,
// notifications, the owner-draw and scroll messages and the controls' colour questions.
#include <windows.h>

bool IsPassedToParent(UINT message) noexcept;
