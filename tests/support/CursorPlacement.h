#pragma once
// The cursor put at a point of the screen for a test, for as long as the test looks at it.
#include <windows.h>

// Moves the cursor to the point and returns whether the display's pointer is there afterwards.
//
// Under Wine, SetCursorPos moves the display's pointer only when the server's copy of the position
// differs from the point asked for, and GetCursorPos answers from that copy for a moment after a
// change and from the display after that. A pointer left behind by a move that the display refused
// (another program held the pointer at that moment) therefore stays where it is when a test asks for
// the point the server already has: the test reads the point it asked for at once, and the stale
// place a little later, when a timer of the program asks. Passing through a neighbouring point first
// makes every call move the pointer, and the pointer is read back once the display answers.
bool PlaceCursor(POINT point);
