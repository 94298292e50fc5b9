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
// place a little later, when a timer of the program asks. So the cursor goes to a neighbouring point
// first, which makes the move to the point itself always move the pointer.
//
// Each move of the display's pointer also comes back as a mouse move to the program whose window is
// under it, which reports that place to the server as the user's own move. The move to the
// neighbouring point is let settle before the last one, else its late echo puts the cursor back
// there. The pointer is read back once the display answers, and the moves are made again while
// another program's echo still moves it, for a few seconds at most.
bool PlaceCursor(POINT point);
