// Checks shared by the live tests.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include "harness.h"
#include "picture.h"

// The frame shows the square at the angle its own number calls for, over its whole viewport.
inline ::testing::AssertionResult showsItsAngle(const harness::Frame& frame)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-frame-" +
                       std::to_string(frame.index);
    for (char& c : name)
        if (c == '/')
            c = '_';
    const auto verdict =
        picture::compare(frame, picture::angleOfFrame(frame.index), harness::outputPath(name));
    if (verdict.matches)
        return ::testing::AssertionSuccess() << verdict.report;
    return ::testing::AssertionFailure() << verdict.report;
}
