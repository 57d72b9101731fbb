// A stand-in for the GL and GLUT calls the frame routine makes. It keeps the calls of the frames
// it is asked to record, and for every frame checks the angle against the frame's number, so
// that millions of frames cost only a few seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recording
{

struct Call
{
    std::string name;
    std::vector<std::uint32_t> args; // GLenum values, or float bit patterns
};

// Calls of the frames drawn while this is true.
extern bool keepCalls;
extern std::vector<Call> calls;

// Frames drawn so far in this process (swaps), and the angle each was drawn at.
extern std::uint64_t framesDrawn;
extern float lastAngle;
// Frames whose angle was not (0.25 * frame number) mod 360, and the first of them.
extern std::uint64_t wrongAngles;
extern std::uint64_t firstWrongFrame;
extern float firstWrongAngle;

std::uint32_t bits(float value);

} // namespace recording
