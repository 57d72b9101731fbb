// SPDX-License-Identifier: MIT
// Case tables shared by more than one test: command lines the program must ignore, and window
// sizes, each with a name for GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace support
{

struct CommandLine
{
    const char* name;
    std::vector<std::string> args; // after the program's own name
};
void PrintTo(const CommandLine& line, std::ostream* os);

// Toolkit options the program must not act on: every build gets these.
extern const std::vector<CommandLine> toolkitOptions;
// Hostile lines only a Linux process can be given (Windows caps a command line at 32 KiB):
// huge, many, empty or odd arguments.
extern const std::vector<CommandLine> hostileCommandLines;

// `count` arguments "<prefix>0", "<prefix>1", ...
std::vector<std::string> numbered(std::size_t count, const std::string& prefix = "");

struct Size
{
    int width, height;
};
void PrintTo(const Size& size, std::ostream* os);

// Sizes every build's window is resized to (wider than tall, taller than wide), followed by
// those a build adds of its own.
std::vector<Size> stretchedSizesAnd(const std::vector<Size>& more);

// Test names from the cases: a command line's name, a size's "500x200".
struct NameOf
{
    std::string operator()(const ::testing::TestParamInfo<CommandLine>& info) const
    {
        return info.param.name;
    }
    std::string operator()(const ::testing::TestParamInfo<Size>& info) const
    {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    }
};

} // namespace support
