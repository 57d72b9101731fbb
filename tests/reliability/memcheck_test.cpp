// SPDX-License-Identifier: MIT
// Valgrind's memcheck over a real run of the program: with the driver's own blocks suppressed by
// the stack that allocated them, nothing is left; a deliberately leaking build of the program,
// checked the same way, is caught.
#include "checks.h"
#include "session.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

using namespace harness;
using namespace support;

namespace
{

struct Report
{
    long errors = -1, definitely = -1, indirectly = -1, possibly = -1;
    std::string text;
};

long bytes(const std::string& text, const char* kind)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(std::string(kind) + R"(: ([\d,]+) bytes)")))
        return text.find("All heap blocks were freed") != std::string::npos ? 0 : -1;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stol(digits);
}

// The error and loss records of a log, each with its stack, without the rest.
std::string errorsIn(const std::string& log)
{
    std::istringstream lines(log);
    std::string line, out;
    bool inRecord = false;
    const std::regex start(
        R"(==\d+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|.* lost in loss record))");
    const std::regex blank(R"(==\d+== *)");
    while (std::getline(lines, line))
    {
        if (std::regex_search(line, start))
            inRecord = true;
        else if (std::regex_match(line, blank))
            inRecord = false;
        if (inRecord)
            out += line + "\n";
    }
    return out;
}

Report memcheck(const std::string& program, unsigned frames)
{
    TempDir logs;
    const std::string log = logs.path() + "/memcheck.log";
    {
        ProbedSession session(ProgramRun().running(program).endingAfter(frames).under(
            {"/usr/bin/valgrind", "--tool=memcheck", "--leak-check=full", "--num-callers=40",
             "--errors-for-leak-kinds=definite,indirect,possible",
             "--suppressions=" + std::string(DRIVER_SUPPRESSIONS), "--log-file=" + log}));
        const auto status = session.program().waitForExit(300s);
        EXPECT_TRUE(exitedWith(status, 0)) << session.program().output();
    }
    Report r;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    r.text = text.str();
    std::smatch m;
    if (std::regex_search(r.text, m, std::regex(R"(ERROR SUMMARY: (\d+) errors)")))
        r.errors = std::stol(m[1]);
    r.definitely = bytes(r.text, "definitely lost");
    r.indirectly = bytes(r.text, "indirectly lost");
    r.possibly = bytes(r.text, "possibly lost");
    return r;
}

TEST(Memcheck, NothingIsLeftInTheProgramsOwnCode)
{
    const Report r = memcheck(SPIN_PROGRAM_PATH, 30);
    EXPECT_EQ(r.errors, 0) << errorsIn(r.text);
    EXPECT_EQ(r.definitely, 0);
    EXPECT_EQ(r.indirectly, 0);
    EXPECT_EQ(r.possibly, 0);
    std::cout << "memcheck: " << r.errors << " errors, lost " << r.definitely << " + "
              << r.indirectly << " + " << r.possibly << " bytes after suppressions\n";
}

TEST(Memcheck, ADeliberatelyLeakingBuildIsCaught)
{
    const unsigned frames = 30;
    const Report r = memcheck(LEAKY_PROGRAM_PATH, frames);
    EXPECT_GE(r.errors, 1);
    // One block a frame is lost. Some may still be seen through a stale pointer left on the
    // stack or in a register, and count as possibly lost or still reachable; most must show.
    EXPECT_GE(r.definitely, 64L * frames / 2)
        << "definitely " << r.definitely << ", possibly " << r.possibly << ", indirectly "
        << r.indirectly << " bytes:\n"
        << r.text.substr(std::min(r.text.size(), r.text.find("LEAK SUMMARY")));
    EXPECT_NE(r.text.find("glutSwapBuffers (leaky_swap.cpp"), std::string::npos)
        << "the leak is not traced to the program's own code:\n"
        << r.text;
    std::cout << "memcheck on the leaking build: " << r.definitely << " bytes definitely lost\n";
}

} // namespace
