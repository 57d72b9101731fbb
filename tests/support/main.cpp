// SPDX-License-Identifier: MIT
// The main of every test binary: GoogleTest's flags, then the flags harness/told.h lists, so
// that a run's parameters are given where it starts rather than read from the environment or
// compiled in. CTest passes them as @FILE, a file of the build's with one flag a line (a flag
// given after it overrides it, as when a script puts another build under test); such a file may
// hold GoogleTest's own flags too (a platform row's --gtest_filter, say).
// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "files.h"
#include "told.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The command line with each @FILE replaced by the flags in it; nothing if a file cannot be read.
std::optional<std::vector<std::string>> expanded(int argc, char** argv)
{
    std::vector<std::string> args = {argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '@')
        {
            args.emplace_back(argv[i]);
            continue;
        }
        const auto text = harness::readFile(argv[i] + 1);
        if (!text)
        {
            std::fprintf(stderr, "%s: cannot read the flags in %s\n", argv[0], argv[i] + 1);
            return std::nullopt;
        }
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                args.push_back(line);
    }
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    auto args = expanded(argc, argv);
    if (!args)
        return 2;
    std::vector<char*> pointers;
    for (auto& arg : *args)
        pointers.push_back(arg.data());
    int count = static_cast<int>(pointers.size());
    ::testing::InitGoogleTest(&count, pointers.data());
    for (int i = 1; i < count; ++i)
        if (!harness::takeFlag(pointers[static_cast<std::size_t>(i)]))
        {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0],
                         pointers[static_cast<std::size_t>(i)]);
            return 2;
        }
    return RUN_ALL_TESTS();
}
