# SPDX-License-Identifier: MIT
# The project's own lists, each written once and read by every script that needs it: the Debian
# releases it runs on, and what CI leaves out of each one's root. The platforms are the folders
# CMakePresets.json includes; each one's builds, releases and Debian packages are in its own
# steps.sh (platforms/README.md), and the platform table's rows are CTest's (each platform's
# tests.cmake), which the scripts choose by CTest label.
# shellcheck shell=bash disable=SC2034

# The Debian releases a fresh machine may have, oldest first, as the archive names their suites.
# testing is whatever the archive serves as testing today; its codename is read from the archive.
RELEASES=(bookworm trixie testing)
declare -A RELEASE_TITLE=([bookworm]="Debian 12" [trixie]="Debian 13" [testing]="Debian testing")
# CI (`scripts/test fresh --ci`) runs every build in every release's root, but for these builds
# and CTest labels (label:NAME), left out of a root for CI's time on two cores (docs/ci.md has the
# times). The oldest release runs them all. A newer one proves what is that release's own: its
# compiler, Mesa, Weston and every platform's toolchain and runtime (the program's tests on them,
# each platform's build and tests), and the oldest release's package on its libraries; not the
# program's own behaviour under load, faults and memcheck again (label:reliability), nor the
# live tests a second time on Mesa's other, slower rasteriser (label:platform-softpipe), nor a
# battery that runs in several engines again in all but its first (label:other-engines): what
# their toolchain built goes through all of it in that one, and the others' part is proven on
# the oldest release's build.
declare -A CI_LEAVES_OUT=(
    [trixie]="arm64 sanitize package label:reliability label:platform-softpipe label:other-engines"
    [testing]="arm64 sanitize package label:reliability label:platform-softpipe label:other-engines")
# CI's budget: the whole of `.ci/run` on two cores with a cold download cache, in minutes. Its
# summary says the run's time against it (docs/ci.md keeps the measured runs).
CI_BUDGET_MINUTES=40
