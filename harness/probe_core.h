// SPDX-License-Identifier: MIT
// The frame probe inside the program (probe_core.cpp), called by the preload that wraps the
// program's swap: before it, to capture the frame about to be shown; after it, to count it.
#pragma once

namespace probe
{

// The size of the buffer GL draws into, as the window system has it.
using DrawableSize = void (*)(unsigned& width, unsigned& height);

void beforeSwap(DrawableSize size);
void afterSwap();

} // namespace probe
