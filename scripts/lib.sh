# SPDX-License-Identifier: MIT
# Shared by the commands in this folder, one file each by concern (lib/): steps and logging
# (steps.sh), the Debian archive (archive.sh), the platforms' registry and what builds share
# (platforms.sh), and the releases (releases.sh). Then every platform's steps are loaded, in the
# order CMakePresets.json includes them, and register its builds, packages, commands and
# releases. The lists the commands share are in lists.sh.
# shellcheck shell=bash

lib=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=scripts/lists.sh
. "$lib/lists.sh"
# shellcheck source=scripts/lib/steps.sh
. "$lib/lib/steps.sh"
# shellcheck source=scripts/lib/archive.sh
. "$lib/lib/archive.sh"
# shellcheck source=scripts/lib/platforms.sh
. "$lib/lib/platforms.sh"
# shellcheck source=scripts/lib/releases.sh
. "$lib/lib/releases.sh"

load_platforms "$(cd "$lib/.." && pwd)"
add_releases_build
unset lib
