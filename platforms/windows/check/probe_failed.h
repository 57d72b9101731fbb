// SPDX-License-Identifier: MIT
// How the frame probe (probe.cpp) tells the check (check.cpp) that it could not write what the
// check reads: it notes what and the Windows error in PROBE_DIR\probe-failed, "NAME ERROR", and
// ends the program with this status, which the program itself never ends with (Escape and the
// window's close end it with 0). The check then says it could not check, never "not exact".
#pragma once

constexpr unsigned long probeFailedStatus = 70;
