// SPDX-License-Identifier: MIT
// Run with the sanitizer build under test (scripts/test sanitize): LeakSanitizer reports the
// leaking build's lost blocks, traced to the program's own code, and fails the run.
#include "checks.h"
#include "session.h"
#include "tests_told.h"
#include "told.h"

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

TEST(Sanitizers, ALeakInTheProgramsOwnCodeIsReported)
{
    ASSERT_FALSE(testsTold().leakyProgram.empty()) << "give the leaking build with --leaky-program";
    ProbedSession session(ProgramRun().running(testsTold().leakyProgram).endingAfter(20));
    const auto status = session.program().waitForExit(60s);
    ASSERT_TRUE(status) << session.program().output();
    EXPECT_TRUE(exitedWithAnError(status));
    const std::string output = session.program().output();
    EXPECT_NE(output.find("Direct leak"), std::string::npos) << output;
    EXPECT_NE(output.find("leaky_swap.cpp"), std::string::npos) << output;
}

} // namespace
