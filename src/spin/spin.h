// SPDX-License-Identifier: MIT
// The spinning square: its animation state and the routine that draws each frame.
#pragma once

// Draws one frame at the current angle, puts it on the screen, then turns the square one step
// further. The toolkit calls it both to repaint the window and whenever it is idle.
void drawFrame();
