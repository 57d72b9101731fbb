// SPDX-License-Identifier: MIT
// A stand-in for the GL and GLUT calls the frame routine makes. It keeps the calls of the frames
// it is asked to record, and for every frame checks the angle against the oracle's for the
// frame's number, so that millions of frames cost only a few seconds.
#pragma once

#include "program_calls.h"

#include <cstdint>
#include <vector>

namespace recording
{

// Calls of the frames drawn while this is true.
extern bool keepCalls;
extern std::vector<calls::GlCall> keptCalls;

// Frames drawn so far in this process (swaps), and the angle the last one was drawn at.
extern std::uint64_t framesDrawn;
extern float lastAngle;
// Frames whose angle was not the oracle's for their number, and the first of them.
extern std::uint64_t wrongAngles;
extern std::uint64_t firstWrongFrame;
extern float firstWrongAngle;

} // namespace recording
