// SPDX-License-Identifier: MIT
// The GL call stream of a real run, recorded by apitrace: the viewport, then frame after frame
// exactly the calls the oracle gives for that frame's angle, and nothing else set up (no clear
// colour, matrix mode, projection, shading or enable of any kind).
#include "checks.h"
#include "oracle.h"
#include "program_calls.h"
#include "session.h"
#include "tests_told.h"
#include "told.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

struct TracedCall
{
    std::string name;
    std::vector<std::string> values; // argument values as apitrace prints them, in order
};

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A line of `apitrace dump`, "N name(arguments)" with perhaps " = result" after: its name and
// its arguments' text, the parenthesis closing them the last one the line or its " = " goes on
// from. Nothing for any other line.
std::optional<std::pair<std::string, std::string>> callOf(const std::string& line)
{
    std::size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    if (at == 0 || at == line.size() || line[at] != ' ')
        return std::nullopt;
    const std::size_t nameStart = ++at;
    while (at < line.size() && isWordChar(line[at]))
        ++at;
    if (at == nameStart || at == line.size() || line[at] != '(')
        return std::nullopt;
    const std::size_t argsStart = at + 1;
    for (std::size_t close = line.rfind(')'); close != std::string::npos && close >= argsStart;
         close = close == 0 ? std::string::npos : line.rfind(')', close - 1))
    {
        if (close + 1 == line.size() || line.compare(close + 1, 3, " = ") == 0)
            return std::pair{line.substr(nameStart, argsStart - 1 - nameStart),
                             line.substr(argsStart, close - argsStart)};
    }
    return std::nullopt;
}

// The values of "name = value, ..." in order, each up to the next comma.
std::vector<std::string> valuesOf(const std::string& args)
{
    std::vector<std::string> values;
    for (std::size_t from = 0, equals; (equals = args.find(" = ", from)) != std::string::npos;)
    {
        const std::size_t valueStart = equals + 3;
        const std::size_t valueEnd = std::min(args.find(',', valueStart), args.size());
        if (equals > from && isWordChar(args[equals - 1]) && valueEnd > valueStart)
        {
            values.push_back(args.substr(valueStart, valueEnd - valueStart));
            from = valueEnd;
        }
        else
            from = equals + 1;
    }
    return values;
}

// Reads `apitrace dump` output: "N name(arg = value, ...) [= result] [// fake]". glX calls are
// the toolkit's window-system work and "fake" calls apitrace's own; only the swap is kept.
std::vector<TracedCall> tracedCalls(const std::string& dump)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto call = callOf(line);
        if (!call || line.find("// fake") != std::string::npos)
            continue;
        const std::string& name = call->first;
        if (name.rfind("glX", 0) == 0 && name != "glXSwapBuffers")
            continue;
        // The swap's display and drawable are the toolkit's.
        calls.push_back(
            {name, name == "glXSwapBuffers" ? std::vector<std::string>{} : valuesOf(call->second)});
    }
    return calls;
}

// The traced call is the oracle's: same name, and each argument the same enum or exactly the
// same float.
bool same(const TracedCall& traced, const calls::GlCall& expected)
{
    if (traced.name != expected.name || traced.values.size() != expected.args.size())
        return false;
    for (std::size_t i = 0; i < traced.values.size(); ++i)
    {
        const calls::GlArg& arg = expected.args[i];
        const std::string& text = traced.values[i];
        const bool equal =
            arg.kind == calls::GlArg::enumeration ? text == arg.enumName
            : arg.kind == calls::GlArg::integer
                ? std::strtol(text.c_str(), nullptr, 10) == static_cast<std::int32_t>(arg.bits)
                : calls::floatArg(std::strtof(text.c_str(), nullptr)) == arg;
        if (!equal)
            return false;
    }
    return true;
}

std::string describe(const TracedCall& call)
{
    std::string text = call.name + "(";
    for (std::size_t i = 0; i < call.values.size(); ++i)
        text += (i ? ", " : "") + call.values[i];
    return text + ")";
}

TEST(GlCallStream, IsTheViewportThenEachFramesCallsAtItsAngle)
{
    const std::string apitrace = testsTold().apitrace;
    if (apitrace.empty())
        GTEST_SKIP() << "apitrace is not installed (the build found none)";
    // 1500 frames: past a full turn, where the angle starts again from 0.
    const std::uint64_t frames = 1500;
    TempDir traceDir;
    const std::string trace = traceDir.path() + "/run.trace";
    {
        ProbedSession session(
            ProgramRun().endingAfter(frames).under({apitrace, "trace", "--output", trace}));
        const auto status = session.program().waitForExit(60s);
        ASSERT_TRUE(exitedWith(status, 0)) << session.program().output();
    }
    Spawn dump;
    dump.argv = {apitrace, "dump", "--color=never", trace};
    dump.env = environmentWith({});
    dump.errorLog = traceDir.path() + "/dump-errors.txt"; // kept out of the calls read back
    const Finished dumped = runToEnd(dump, 120s);
    ASSERT_TRUE(exitedWith(dumped.status, 0)) << dumped.output.substr(0, 2000);
    const auto calls = tracedCalls(dumped.output);

    // What the program calls, in order: the viewport at the window's size, then the frames. The
    // toolkit flushes before it swaps, and its swap is glXSwapBuffers.
    std::vector<calls::GlCall> expected = {
        calls::viewportCall(oracle::windowWidth, oracle::windowHeight)};
    for (std::uint64_t k = 0; k < frames; ++k)
        for (auto& call : calls::frameCalls(oracle::angleOfFrame(k)))
            expected.push_back(call.name == "glutSwapBuffers" ? calls::GlCall{"glXSwapBuffers", {}}
                                                              : std::move(call));

    std::size_t i = 0;
    for (std::size_t e = 0; e < expected.size(); ++e, ++i)
    {
        if (expected[e].name == "glXSwapBuffers" && i < calls.size() && calls[i].name == "glFlush")
            ++i;
        ASSERT_LT(i, calls.size()) << "the trace ends before " << calls::describe(expected[e]);
        ASSERT_TRUE(same(calls[i], expected[e]))
            << "call " << i << ": expected " << calls::describe(expected[e]) << ", saw "
            << describe(calls[i]);
    }
    EXPECT_EQ(i, calls.size()) << "calls after the last frame, first "
                               << (i < calls.size() ? describe(calls[i]) : "");
}

} // namespace
