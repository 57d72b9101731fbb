// SPDX-License-Identifier: MIT
// The benchmark's frame counter (frame_count.cpp), called by the preload that wraps the swap a
// platform's GL shows frames with (frame_limit.cpp: GLX's), right after each swap.
#pragma once

void frameShown();
