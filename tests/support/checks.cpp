// SPDX-License-Identifier: MIT
#include "checks.h"

#include "png_file.h"
#include "process.h"
#include "screen.h"
#include "tests_told.h"
#include "told.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace std::chrono_literals;

namespace support
{

// Turns what a program under test left behind (bytes, a wait status, a probed frame, the screen)
// into GoogleTest results whose messages carry the evidence. For a frame that does not match,
// showsItsAngle saves both the seen and the expected picture through savePicture, which places
// them with outputPath. On the screen side, seenTurning polls look, which in turn polls
// screenshots until an angle fits.
std::string outputPath(const std::string& name)
{
    const std::string folder =
        testsTold().testOutput.empty() ? "test-output" : testsTold().testOutput;
    std::error_code ignored;
    // With an error_code this overload reports failure without throwing, and a folder that already
    // exists is no error.
    std::filesystem::create_directories(folder, ignored);
    return folder + "/" + name;
}

std::string savePicture(const oracle::Image& picture, const std::string& what)
{
    // GoogleTest gives null here when no test is running, so call this only from within one.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" + what;
    // Names of parameterised tests hold slashes ("Sizes/WineResizeTest"), which the path would
    // take for folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string path = outputPath(name + ".png");
    harness::writePng(path, picture);
    return path;
}

// A few bytes of the text from here, printable or escaped.
static std::string excerpt(const std::string& text, std::size_t from)
{
    std::string shown;
    for (std::size_t i = from; i < text.size() && i < from + 24; ++i)
    {
        // Where char is signed, a byte such as 0xff would otherwise reach %02x as a negative int
        // and print as ffffffff.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\')
            shown += static_cast<char>(c);
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return "\"" + shown + "\"";
}

::testing::AssertionResult sameBytes(const std::string& seen, const std::string& expected)
{
    if (seen == expected)
        return ::testing::AssertionSuccess() << seen.size() << " bytes as expected";
    // The four-iterator form stops at the end of the shorter text: "abc" against "abcd" differs at
    // byte 3.
    const auto at = static_cast<std::size_t>(
        std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end()).first -
        seen.begin());
    // Starts up to 8 bytes early for context: a difference at 20 shows bytes 12 to 35. The test
    // for less than 8 keeps the unsigned subtraction from wrapping.
    const std::size_t from = at < 8 ? 0 : at - 8;
    return ::testing::AssertionFailure()
           << seen.size() << " bytes where " << expected.size()
           << " were expected; first difference at byte " << at << ": from byte " << from
           << ", saw " << excerpt(seen, from) << ", expected " << excerpt(expected, from);
}

::testing::AssertionResult exitedWith(const std::optional<int>& status, int code)
{
    if (!status)
        return ::testing::AssertionFailure() << "it had not ended";
    // WEXITSTATUS means something only once WIFEXITED holds, so a death by signal fails even when
    // the code asked for is 0.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == code)
        return ::testing::AssertionSuccess() << harness::describeStatus(*status);
    return ::testing::AssertionFailure()
           << "expected exit status " << code << ", but it " << harness::describeStatus(*status);
}

::testing::AssertionResult exitedWithAnError(const std::optional<int>& status)
{
    if (!status)
        return ::testing::AssertionFailure() << "it had not ended";
    if (WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
        return ::testing::AssertionSuccess() << harness::describeStatus(*status);
    return ::testing::AssertionFailure()
           << "expected a non-zero exit status, but it " << harness::describeStatus(*status);
}

::testing::AssertionResult showsItsAngle(const frames::Frame& frame)
{
    const double angle = static_cast<double>(oracle::angleOfFrame(frame.index));
    const oracle::Verdict verdict = oracle::compare(frame.image, frame.viewport, angle, frame.bits);
    const std::string what = "frame " + std::to_string(frame.index) + ": " + verdict.report;
    if (verdict.matches)
        return ::testing::AssertionSuccess() << what;
    const std::string seen = savePicture(frame.image, "frame-" + std::to_string(frame.index));
    const std::string expected =
        savePicture(verdict.expected, "frame-" + std::to_string(frame.index) + "-expected");
    return ::testing::AssertionFailure() << what << "; saved " << seen << " and " << expected;
}

Seen look(Display* display, Window window, harness::Millis timeout)
{
    Seen seen;
    // The result is dropped on purpose: after a time-out, seen keeps the last try's picture
    // without an angle, which a caller can still report.
    harness::waitUntil(
        [&]
        {
            seen.picture = harness::screenshot(display, window);
            if (seen.picture)
                seen.angle = oracle::fitAngle(*seen.picture,
                                              {0, 0, seen.picture->width, seen.picture->height});
            return seen.angle.has_value();
        },
        timeout, 1ms);
    return seen;
}

bool seenTurning(Display* display, Window window, int turns, harness::Millis timeout)
{
    std::optional<double> last;
    int seen = 0;
    return harness::waitUntil(
        [&]
        {
            const Seen now = look(display, window, 1s);
            if (now.angle && now.angle != last)
            {
                // The first angle is only the starting point: with turns at 2, reading 10, 10,
                // 10.25 and 10.5 counts 0, 0, 1 and 2.
                seen += last ? 1 : 0;
                last = now.angle;
            }
            return seen >= turns;
        },
        timeout, 1ms);
}

} // namespace support
