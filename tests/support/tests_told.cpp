// SPDX-License-Identifier: MIT
#include "tests_told.h"

#include "told.h"

namespace support
{

namespace
{
TestsTold what;
// Taken by the harness's reader of the command line, before main reads it.
const bool added = harness::addFlags({{"--test-output", &what.testOutput},
                                      {"--soak-seconds", &what.soakSeconds},
                                      {"--leaky-program", &what.leakyProgram},
                                      {"--show-command-line", &what.showCommandLine},
                                      {"--apitrace", &what.apitrace},
                                      {"--valgrind", &what.valgrind}});
} // namespace

const TestsTold& testsTold()
{
    return what;
}

} // namespace support
