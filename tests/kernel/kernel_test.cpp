// SPDX-License-Identifier: MIT
// The kernel services on Linux, seen from a real process: the command line it gives for chosen
// argument lists, and the exit status ExitProcess leaves.
#include "cases.h"
#include "checks.h"
#include "process.h"
#include "tests_told.h"
#include "told.h"

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

struct Outcome
{
    std::string output;
    std::optional<int> status;
};

// Runs the program FILE (argv[0] when it is empty) with these arguments.
Outcome run(const std::vector<std::string>& argv, unsigned exitStatus = 0,
            const std::string& file = "")
{
    Spawn what;
    what.argv = argv;
    what.file = file;
    what.env = environmentWith({"EXIT_STATUS=" + std::to_string(exitStatus)});
    const Finished finished = runToEnd(what, 30s);
    return {finished.output, finished.status};
}

// The arguments as one line, each after the first preceded by a single space.
std::string joined(const std::vector<std::string>& argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i)
        line += (i ? " " : "") + argv[i];
    return line;
}

// Every test here runs the helper that prints the command line the kernel layer gives it, then
// ends through ExitProcess with the status its environment names (--show-command-line).
class KernelLayer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(showCommandLine().empty()) << "give the helper with --show-command-line";
    }
    static std::string showCommandLine()
    {
        return testsTold().showCommandLine;
    }
};

class CommandLineTest : public KernelLayer, public ::testing::WithParamInterface<CommandLine>
{
};

TEST_P(CommandLineTest, IsTheWholeLineJoinedBySingleSpaces)
{
    std::vector<std::string> argv = {showCommandLine()};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const Outcome result = run(argv);
    ASSERT_TRUE(exitedWith(result.status, 0));
    EXPECT_TRUE(sameBytes(result.output, joined(argv)));
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentLists, CommandLineTest,
    ::testing::Values(CommandLine{"none", {}}, CommandLine{"two_words", {"alpha", "beta"}},
                      CommandLine{"spaces_inside", {"two words", " leading", "trailing "}},
                      CommandLine{"empty_arguments", {"", "", "last", ""}},
                      CommandLine{"toolkit_options",
                                  {"-geometry", "100x100+5+5", "-iconic", "-display", ":9"}},
                      CommandLine{"not_utf8", {"\xff\xfe", "caf\xe9", "\x80\x81\x82", "\x1b[31m"}},
                      CommandLine{"format_text", {"%s%n%x%p", "%999999d"}},
                      // A single argument may be up to 128 KiB; three of them make a 384 KiB line.
                      CommandLine{"hundreds_of_kib",
                                  std::vector<std::string>(3, std::string(128 * 1024 - 1, 'x'))},
                      CommandLine{"ten_thousand_arguments", numbered(10000)}),
    NameOf());

TEST_F(KernelLayer, CommandLineStartsWithArgumentZeroAsGivenNotThePath)
{
    // The helper is run from its path with an argument zero that is not that path, as a shell's
    // exec -a or a login shell's leading dash gives: the line starts with argument zero.
    const std::string zero = "-an-argument-zero-of-its-own";
    const Outcome result = run({zero, "x"}, 0, showCommandLine());
    ASSERT_TRUE(exitedWith(result.status, 0));
    EXPECT_EQ(result.output, zero + " x");
}

class ExitProcessTest : public KernelLayer, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(ExitProcessTest, EndsAtOnceWithThatStatus)
{
    const Outcome result = run({showCommandLine()}, GetParam());
    // Linux keeps the low 8 bits of an exit status.
    EXPECT_TRUE(exitedWith(result.status, static_cast<int>(GetParam() & 0xFF)));
    // Nothing ran after the call: no exit handler, no flush of buffered output.
    EXPECT_EQ(result.output, showCommandLine());
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitProcessTest, ::testing::Values(0u, 1u, 42u, 255u, 256u));

} // namespace
