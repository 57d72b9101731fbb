// SPDX-License-Identifier: MIT
// What a test binary is told that only the tests use, beside what the harness is told
// (harness/told.h): flags of every test binary's main, never of a shipped check.
#pragma once

#include <string>

namespace support
{

struct TestsTold
{
    std::string testOutput;      // --test-output=DIR: where failing tests leave pictures
    std::string soakSeconds;     // --soak-seconds=N: how long the soak runs (60 if not given)
    std::string leakyProgram;    // --leaky-program=PATH: a leaking build for the leak checks
    std::string showCommandLine; // --show-command-line=PATH: the kernel tests' helper
    std::string apitrace;        // --apitrace=PATH: the GL call tracer ("": not installed)
    std::string valgrind;        // --valgrind=PATH: valgrind ("": not installed)
};
const TestsTold& testsTold();

} // namespace support
