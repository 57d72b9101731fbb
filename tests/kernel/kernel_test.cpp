// The kernel services on Linux, seen from a real process: the command line it gives for chosen
// argument lists, and the exit status ExitProcess leaves.
#include <gtest/gtest.h>

#include "harness.h"
#include <sys/wait.h>

using namespace harness;

namespace
{

struct Outcome
{
    std::string output;
    int status = -1;
};

Outcome run(const std::vector<std::string>& argv, unsigned exitStatus = 0)
{
    TempDir dir;
    Process process(argv, {"EXIT_STATUS=" + std::to_string(exitStatus)}, dir.path());
    const auto status = process.waitForExit(30s);
    return {process.output(), status ? *status : -1};
}

std::string joined(const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& arg : argv)
        line += (line.empty() && &arg == &argv.front() ? "" : " ") + arg;
    return line;
}

struct ArgumentList
{
    const char* name;
    std::vector<std::string> args; // after the program's own path
};

class CommandLineTest : public ::testing::TestWithParam<ArgumentList>
{
};

void PrintTo(const ArgumentList& a, std::ostream* os)
{
    *os << a.name;
}

TEST_P(CommandLineTest, IsTheWholeLineJoinedBySingleSpaces)
{
    std::vector<std::string> argv = {SHOW_COMMAND_LINE};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const Outcome result = run(argv);
    ASSERT_TRUE(WIFEXITED(result.status)) << describeStatus(result.status);
    const std::string expected = joined(argv);
    EXPECT_EQ(result.output.size(), expected.size());
    EXPECT_TRUE(result.output == expected)
        << "first difference at byte "
        << std::mismatch(expected.begin(), expected.end(), result.output.begin(),
                         result.output.end())
                   .first -
               expected.begin();
}

std::vector<std::string> manyArguments(std::size_t count, std::size_t length, char fill)
{
    return std::vector<std::string>(count, std::string(length, fill));
}

std::vector<std::string> numbered(std::size_t count)
{
    std::vector<std::string> args;
    for (std::size_t i = 0; i < count; ++i)
        args.push_back(std::to_string(i));
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, CommandLineTest,
    ::testing::Values(ArgumentList{"none", {}}, ArgumentList{"two_words", {"alpha", "beta"}},
                      ArgumentList{"spaces_inside", {"two words", " leading", "trailing "}},
                      ArgumentList{"empty_arguments", {"", "", "last", ""}},
                      ArgumentList{"toolkit_options",
                                   {"-geometry", "100x100+5+5", "-iconic", "-display", ":9"}},
                      ArgumentList{"not_utf8", {"\xff\xfe", "caf\xe9", "\x80\x81\x82", "\x1b[31m"}},
                      ArgumentList{"format_text", {"%s%n%x%p", "%999999d"}},
                      // A single argument may be up to 128 KiB; three of them make a 384 KiB line.
                      ArgumentList{"hundreds_of_kib", manyArguments(3, 128 * 1024 - 1, 'x')},
                      ArgumentList{"ten_thousand_arguments", numbered(10000)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLine, StartsWithArgumentZeroAsGivenNotThePath)
{
    // posix_spawn runs the path but passes our own argument zero.
    TempDir dir;
    std::vector<std::string> argv = {SHOW_COMMAND_LINE, "x"};
    Process process(argv, {}, dir.path());
    ASSERT_TRUE(process.waitForExit(30s));
    EXPECT_EQ(process.output(), std::string(SHOW_COMMAND_LINE) + " x");
}

class ExitProcessTest : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(ExitProcessTest, EndsAtOnceWithThatStatus)
{
    const Outcome result = run({SHOW_COMMAND_LINE}, GetParam());
    ASSERT_TRUE(WIFEXITED(result.status)) << describeStatus(result.status);
    // Linux keeps the low 8 bits of an exit status.
    EXPECT_EQ(WEXITSTATUS(result.status), static_cast<int>(GetParam() & 0xFF));
    // Nothing ran after the call: no exit handler, no flush of buffered output.
    EXPECT_EQ(result.output, SHOW_COMMAND_LINE);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitProcessTest, ::testing::Values(0u, 1u, 42u, 255u, 256u));

} // namespace
