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
# CI (`scripts/test fresh --ci`) runs every build in every release's root (`scripts/test all`),
# but for the builds and CTest labels (label:NAME) named here for a release, left out of its root
# for CI's time on two cores, each with what it was measured to cost (docs/ci.md has the runs).
# None is left out: every root proves everything.
declare -A CI_LEAVES_OUT=()
# CI's budget: the whole of `.ci/run` on two cores with a cold download cache, in minutes. Its
# summary says the run's time against it (docs/ci.md keeps the measured runs).
CI_BUDGET_MINUTES=40
