// SPDX-License-Identifier: MIT
// What callgrind counted over a span of frames, read from one of its dumps: for the benchmarks
// of every platform whose program runs under callgrind.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench
{

// The instructions, and how often each of the calls that show a frame was made.
struct Span
{
    double instructions = 0;
    std::map<std::string, long> shown;
};

// One dump of callgrind's: its total, and the calls of `showingCalls` summed over their callers.
// Throws if there is no such file.
Span readSpan(const std::string& file, const std::vector<std::string>& showingCalls);

} // namespace bench
