// SPDX-License-Identifier: MIT
// Valgrind's memcheck over a real run of the program: nothing is lost or misused by the
// program's own code, and a deliberately leaking build of the program, checked the same way, is
// caught with the leak traced to its frame.
//
// What belongs to the program is read off each record's stack in valgrind's XML report, not off
// the GL driver's or the toolkit's file names, which change from one release to the next: a
// record is the program's when the innermost frame that is neither valgrind's own replacement
// (the allocators, the string functions) nor the C library lies in the program's own image. A
// block the driver allocates for itself is the driver's, whoever called the driver; a block the
// program allocates, or a bad read it makes, is the program's.
#include "checks.h"
#include "session.h"
#include "tests_told.h"
#include "told.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;

namespace
{

struct Frame
{
    std::string object, function, file;
    int line = 0;
};

struct Record
{
    std::string kind; // valgrind's: Leak_DefinitelyLost, InvalidRead, UninitCondition, ...
    std::string what;
    long bytes = 0; // leaked bytes, for a leak
    std::vector<Frame> stack;
};

std::string baseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Valgrind's replacements and the C library stand between a caller and what it asked for.
bool inBetween(const Frame& frame)
{
    const std::string name = baseName(frame.object);
    return name.rfind("vgpreload_", 0) == 0 || name.rfind("libc.so", 0) == 0;
}

// The frame a record is judged by: the innermost one of the caller's own.
const Frame* callerOf(const Record& record)
{
    for (const Frame& frame : record.stack)
        if (!inBetween(frame))
            return &frame;
    return nullptr;
}

struct Report
{
    bool finished = false;
    std::vector<Record> records;
    std::string problem; // why the report could not be read
};

Report readReport(const std::string& xmlFile)
{
    Report report;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(xmlFile.c_str());
    if (!parsed)
    {
        report.problem = xmlFile + ": " + parsed.description();
        return report;
    }
    const pugi::xml_node root = doc.child("valgrindoutput");
    for (const pugi::xml_node status : root.children("status"))
        report.finished |= std::string(status.child_value("state")) == "FINISHED";
    for (const pugi::xml_node error : root.children("error"))
    {
        Record record;
        record.kind = error.child_value("kind");
        const pugi::xml_node xwhat = error.child("xwhat");
        record.what = xwhat ? xwhat.child_value("text") : error.child_value("what");
        record.bytes = xwhat.child("leakedbytes").text().as_llong();
        for (const pugi::xml_node frame : error.child("stack").children("frame"))
            record.stack.push_back({frame.child_value("obj"), frame.child_value("fn"),
                                    frame.child_value("file"),
                                    frame.child("line").text().as_int()});
        report.records.push_back(std::move(record));
    }
    return report;
}

bool isLeak(const Record& record)
{
    return record.kind.rfind("Leak_", 0) == 0;
}

std::string describe(const Record& record)
{
    std::ostringstream out;
    out << record.kind << ": " << record.what << "\n";
    for (const Frame& frame : record.stack)
    {
        out << "    " << (frame.function.empty() ? "???" : frame.function);
        if (!frame.file.empty())
            out << " (" << frame.file << ":" << frame.line << ")";
        out << " in " << (frame.object.empty() ? "(no object)" : frame.object) << "\n";
    }
    return out.str();
}

// A run's records, split into the program's own and everybody else's.
struct Verdict
{
    std::vector<Record> ours;
    std::map<std::string, long> othersLost; // leak kind -> bytes, of the driver, toolkit, loader
    long otherErrors = 0;

    long ourBytes(const std::string& kind) const
    {
        long sum = 0;
        for (const Record& record : ours)
            sum += record.kind == kind ? record.bytes : 0;
        return sum;
    }
    std::string ourRecords() const
    {
        std::string text;
        for (const Record& record : ours)
            text += describe(record);
        return text;
    }
};

Verdict judge(const Report& report, const std::string& program)
{
    const std::string image = std::filesystem::canonical(program).string();
    Verdict verdict;
    for (const Record& record : report.records)
    {
        const Frame* caller = callerOf(record);
        if (caller != nullptr && !caller->object.empty() &&
            std::filesystem::weakly_canonical(caller->object).string() == image)
            verdict.ours.push_back(record);
        else if (isLeak(record))
            verdict.othersLost[record.kind] += record.bytes;
        else
            ++verdict.otherErrors;
    }
    return verdict;
}

// Runs the program for this many frames under memcheck, ending with status 0, and reads the
// report. Every kind of loss is reported, each block with the stack that allocated it.
Report memcheck(const std::string& program, unsigned frames)
{
    TempDir logs;
    const std::string xml = logs.path() + "/memcheck.xml";
    {
        ProbedSession session(ProgramRun().running(program).endingAfter(frames).under(
            {testsTold().valgrind, "--tool=memcheck", "--leak-check=full", "--num-callers=40",
             "--show-leak-kinds=definite,indirect,possible", "--xml=yes", "--xml-file=" + xml}));
        const auto status = session.program().waitForExit(300s);
        EXPECT_TRUE(exitedWith(status, 0)) << session.program().output();
    }
    return readReport(xml);
}

class Memcheck : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (testsTold().valgrind.empty())
            GTEST_SKIP() << "valgrind is not installed (the build found none)";
    }
};

TEST_F(Memcheck, NothingIsLostOrMisusedByTheProgramsOwnCode)
{
    const std::string program = told().program;
    const Report report = memcheck(program, 30);
    ASSERT_TRUE(report.problem.empty()) << report.problem;
    ASSERT_TRUE(report.finished) << "valgrind's report does not end with a finished run";
    const Verdict verdict = judge(report, program);
    EXPECT_TRUE(verdict.ours.empty())
        << verdict.ours.size() << " records traced to the program's own code:\n"
        << verdict.ourRecords();
    std::cout << "memcheck: the program's own code " << verdict.ours.size()
              << " records; the driver, toolkit and loader " << verdict.otherErrors
              << " errors and, lost when the program ends at once,";
    for (const auto& [kind, bytes] : verdict.othersLost)
        std::cout << " " << kind << " " << bytes;
    std::cout << " bytes\n";
}

TEST_F(Memcheck, ADeliberatelyLeakingBuildIsCaughtAtItsFrame)
{
    const std::string leaky = testsTold().leakyProgram;
    ASSERT_FALSE(leaky.empty()) << "give the leaking build with --leaky-program";
    const unsigned frames = 30;
    const Report report = memcheck(leaky, frames);
    ASSERT_TRUE(report.problem.empty()) << report.problem;
    ASSERT_TRUE(report.finished) << "valgrind's report does not end with a finished run";
    const Verdict verdict = judge(report, leaky);
    // One 64-byte block a frame is lost. Some may still be seen through a stale pointer left on
    // the stack or in a register, and count as possibly lost or still reachable; most must show.
    const long definitely = verdict.ourBytes("Leak_DefinitelyLost");
    EXPECT_GE(definitely, 64L * frames / 2)
        << "definitely lost by the program's own code: " << definitely << " bytes; its records:\n"
        << verdict.ourRecords();
    bool tracedToItsFrame = false;
    for (const Record& record : verdict.ours)
    {
        const Frame* caller = callerOf(record);
        tracedToItsFrame |= isLeak(record) && caller->function == "glutSwapBuffers" &&
                            caller->file == "leaky_swap.cpp";
    }
    EXPECT_TRUE(tracedToItsFrame) << "no leak traced to glutSwapBuffers in leaky_swap.cpp; the "
                                     "program's own records:\n"
                                  << verdict.ourRecords();
    std::cout << "memcheck on the leaking build: " << definitely
              << " bytes definitely lost by its own code\n";
}

} // namespace
