// SPDX-License-Identifier: MIT
// The benchmark's frame counter (frame_count.cpp), called by the preload that wraps the swap a
// platform's GL shows frames with (frame_limit.cpp: GLX's), right after each swap.
#pragma once

// Now, on CLOCK_MONOTONIC, in nanoseconds.
long long frameClock();
// `swapStarted`: when the swap was called (frameClock), for how long it took; 0 if not known.
void frameShown(long long swapStarted = 0);
