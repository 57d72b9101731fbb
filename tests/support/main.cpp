// SPDX-License-Identifier: MIT
// The main of every test binary: GoogleTest's flags, then the flags harness/told.h and
// tests_told.h list, so that a run's parameters are given where it starts rather than read from
// the environment or compiled in. CTest passes them as @FILE, a file of the build's with one flag a line (a flag
// given after it overrides it, as when a script puts another build under test); such a file may
// hold GoogleTest's own flags too (a platform row's --gtest_filter, say).
//
// A filter is a selection written as names, and GoogleTest runs an empty selection as a pass: so
// every pattern a --gtest_filter selects with must select a test of this binary, or it stops
// here, naming the pattern. A renamed test then fails the row or the check that named it, rather
// than leaving it out without a word.
// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "files.h"
#include "tests_told.h"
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

// Whether a test's full name matches one of GoogleTest's filter patterns: * for any run of
// characters, ? for one.
bool matches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return matches(pattern + 1, name) || (*name != '\0' && matches(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) &&
           matches(pattern + 1, name + 1);
}

// The filter's positive patterns (those before its '-') that select no test of this binary.
std::vector<std::string> patternsSelectingNothing(const std::string& filter)
{
    std::vector<std::string> nothing;
    std::istringstream patterns(filter.substr(0, filter.find('-')));
    const auto& tests = *::testing::UnitTest::GetInstance();
    for (std::string pattern; std::getline(patterns, pattern, ':');)
    {
        bool selects = pattern.empty();
        for (int i = 0; i < tests.total_test_suite_count() && !selects; ++i)
        {
            const auto& suite = *tests.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count() && !selects; ++j)
                selects = matches(
                    pattern.c_str(),
                    (std::string(suite.name()) + "." + suite.GetTestInfo(j)->name()).c_str());
        }
        if (!selects)
            nothing.push_back(pattern);
    }
    return nothing;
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
    // The tests' own flags are taken too: their file (which adds them) is linked in through this.
    support::testsTold();
    for (int i = 1; i < count; ++i)
        if (!harness::takeFlag(pointers[static_cast<std::size_t>(i)]))
        {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0],
                         pointers[static_cast<std::size_t>(i)]);
            return 2;
        }
    const auto unmatched = patternsSelectingNothing(GTEST_FLAG_GET(filter));
    for (const auto& pattern : unmatched)
        std::fprintf(stderr, "%s: the filter's pattern %s selects no test of it\n", argv[0],
                     pattern.c_str());
    if (!unmatched.empty())
        return 2;
    return RUN_ALL_TESTS();
}
