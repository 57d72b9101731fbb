// The GL call stream of a real run, recorded by apitrace: the viewport, then frame after frame
// exactly the same calls with the angle a quarter degree further each time, and nothing else
// set up (no clear colour, matrix mode, projection, shading or enable of any kind).
#include "live.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sys/wait.h>

using namespace harness;

namespace
{

struct GlCall
{
    std::string name;
    std::vector<std::string> values; // argument values, in order
};

// Reads `apitrace dump` output: "N name(arg = value, ...) [= result] [// fake]".
std::vector<GlCall> glCalls(const std::string& dump)
{
    std::vector<GlCall> calls;
    std::istringstream lines(dump);
    const std::regex callLine(R"(^\d+ (\w+)\((.*)\)( = .*)?$)");
    std::string line;
    while (std::getline(lines, line))
    {
        std::smatch m;
        // glX calls are the toolkit's window-system work; "fake" calls are apitrace's own.
        if (!std::regex_match(line, m, callLine) || line.find("// fake") != std::string::npos ||
            m[1].str().rfind("glX", 0) == 0)
        {
            if (std::regex_match(line, m, callLine) && m[1] == "glXSwapBuffers")
                calls.push_back({"glXSwapBuffers", {}});
            continue;
        }
        GlCall call{m[1], {}};
        const std::string args = m[2];
        const std::regex arg(R"((\w+) = ([^,]+))");
        for (auto it = std::sregex_iterator(args.begin(), args.end(), arg);
             it != std::sregex_iterator(); ++it)
            call.values.push_back((*it)[2]);
        calls.push_back(call);
    }
    return calls;
}

float asFloat(const std::string& text)
{
    return std::strtof(text.c_str(), nullptr);
}

TEST(GlCallStream, IsTheViewportThenTheSameFrameOverAndOverAQuarterDegreeApart)
{
    // 1500 frames: past a full turn, where the angle starts again from 0.
    const std::uint64_t frames = 1500;
    TempDir traceDir;
    const std::string trace = traceDir.path() + "/run.trace";
    {
        Session session({}, {"PROBE_EXIT_AFTER=" + std::to_string(frames)},
                        {"/usr/bin/apitrace", "trace", "--output", trace});
        const auto status = session.program().waitForExit(60s);
        ASSERT_TRUE(status) << session.program().output();
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << describeStatus(*status) << "\n"
            << session.program().output();
    }
    const std::string dumpFile = traceDir.path() + "/dump.txt";
    ASSERT_EQ(std::system(("/usr/bin/apitrace dump --color=never '" + trace + "' > '" + dumpFile +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    std::ifstream in(dumpFile);
    std::stringstream dump;
    dump << in.rdbuf();
    const auto calls = glCalls(dump.str());

    std::size_t i = 0;
    // Before the first frame: only the viewport, at the window's size.
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].name, "glViewport");
    EXPECT_EQ(calls[i].values, (std::vector<std::string>{"0", "0", "352", "288"}));
    ++i;

    auto expectCall = [&](const char* name, std::uint64_t k)
    {
        if (i >= calls.size() || calls[i].name != name)
        {
            ADD_FAILURE() << "frame " << k << ", call " << i << ": expected " << name << ", saw "
                          << (i < calls.size() ? calls[i].name : "the end of the trace");
            return false;
        }
        return true;
    };
    for (std::uint64_t k = 0; k < frames; ++k)
    {
        if (!expectCall("glClear", k) ||
            calls[i++].values != std::vector<std::string>{"GL_COLOR_BUFFER_BIT"})
            FAIL() << "frame " << k << ": glClear of anything but the colour buffer";
        if (!expectCall("glPushMatrix", k))
            FAIL();
        ++i;
        if (!expectCall("glRotatef", k))
            FAIL();
        const auto& rotate = calls[i++].values;
        ASSERT_EQ(rotate.size(), 4u);
        ASSERT_EQ(asFloat(rotate[0]), static_cast<float>(k % 1440) * 0.25f) << "frame " << k;
        ASSERT_EQ(asFloat(rotate[1]), 0.0f);
        ASSERT_EQ(asFloat(rotate[2]), 0.0f);
        ASSERT_EQ(asFloat(rotate[3]), 1.0f);
        if (!expectCall("glBegin", k) || calls[i++].values != std::vector<std::string>{"GL_QUADS"})
            FAIL() << "frame " << k << ": not GL_QUADS";
        for (int c = 0; c < 4; ++c)
        {
            if (!expectCall("glColor3f", k))
                FAIL();
            const auto& colour = calls[i++].values;
            ASSERT_EQ(colour.size(), 3u);
            for (std::size_t channel = 0; channel < 3; ++channel)
                ASSERT_EQ(asFloat(colour[channel]), picture::cornerColour[c][channel]);
            if (!expectCall("glVertex2f", k))
                FAIL();
            const auto& vertex = calls[i++].values;
            ASSERT_EQ(vertex.size(), 2u);
            ASSERT_EQ(asFloat(vertex[0]), picture::cornerPosition[c][0]);
            ASSERT_EQ(asFloat(vertex[1]), picture::cornerPosition[c][1]);
        }
        for (const char* name : {"glEnd", "glPopMatrix"})
        {
            if (!expectCall(name, k))
                FAIL();
            ++i;
        }
        // The toolkit flushes before it swaps.
        if (i < calls.size() && calls[i].name == "glFlush")
            ++i;
        if (!expectCall("glXSwapBuffers", k))
            FAIL();
        ++i;
    }
    EXPECT_EQ(i, calls.size()) << "calls after the last frame";
}

} // namespace
