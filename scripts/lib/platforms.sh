# SPDX-License-Identifier: MIT
# The platforms' registry: the platforms are the folders the top-level "include" of
# CMakePresets.json names, read by CMake (platforms/registry.cmake); each brings its own steps
# (platforms/NAME/steps.sh), which register its builds (add_build), the work it does for the
# commands (add_command) and its releases (releases.sh). Also what the builds share: configuring
# and building a preset, and running a test preset's tests.
# shellcheck shell=bash

# Configures a CMake preset and builds it (these targets, or all), its output in
# $LOG_DIR/build-PRESET.log. Each preset builds into a folder of its own and states every
# setting it depends on, so what one command configured never changes what another builds.
#   build_preset PRESET [TARGET ...] [-- CONFIGURE-ARGUMENT ...]
build_preset() {
    local preset=$1 targets=() configure=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        targets+=("$1")
        shift
    done
    [ $# -eq 0 ] || configure=("${@:2}")
    step "building the $preset preset …"
    quietly "build-$preset" cmake --preset "$preset" "${configure[@]}"
    if [ ${#targets[@]} -gt 0 ]; then
        quietly "build-$preset" cmake --build --preset "$preset" --target "${targets[@]}"
    else
        quietly "build-$preset" cmake --build --preset "$preset"
    fi
}

# Every test of a test preset (CMakePresets.json), as many at once as there are cores, but for
# the CTest labels in labels_left_out (scripts/test -label:LABEL). CTest's time per label (in
# seconds of a processor: a test that keeps two cores busy counts twice) is kept for the
# summary, as label_times lines.
label_times=()
labels_left_out=()
run_ctest() {
    local preset=$1 out=$LOG_DIR/ctest-$1.log without=()
    mkdir -p "$LOG_DIR"
    if [ ${#labels_left_out[@]} -gt 0 ]; then
        without=(--label-exclude "^($(IFS='|'; echo "${labels_left_out[*]}"))\$")
        step "leaving out the tests labelled ${labels_left_out[*]}"
    fi
    # Its output to the terminal and to a log, to read the label times from.
    ctest --preset "$preset" -j"$(nproc)" "${without[@]}" | tee "$out"
    # "live = 17.71 sec*proc (38 tests)", a line per label.
    mapfile -t -O "${#label_times[@]}" label_times < <(
        sed -n '/^Label Time Summary:/,/^$/p' "$out" | awk -v preset="$preset" '
            $2 == "=" && $4 == "sec*proc" {
                printf "ctest %-7s %-17s %6.0f s of a processor, %d tests\n",
                    preset, $1, $3, substr($5, 2) }')
}

# What did not run, and why, for the summary (`not run: ...` lines); and what this machine's
# Debian archive lacks of each group of PACKAGES a build needs (empty: nothing), once scripts/test
# has looked.
# shellcheck disable=SC2034 # read by scripts/test and the platforms' steps
not_run=()
# shellcheck disable=SC2034
declare -A lacking_of=()

# The builds scripts/test knows, registered by the platforms' steps (add_build) in the order
# CMakePresets.json includes the platforms, then the releases: what `scripts/test all` runs, in
# that order, less those registered as part of others.
BUILDS=()
declare -A BUILD_ABOUT=() BUILD_NEEDS=() BUILD_RUNS=() BUILD_IN_ALL=()

# add_build NAME FUNCTION NEEDS ABOUT [--part-of-others]
#   NAME       what scripts/test is given to run it
#   FUNCTION   the shell function that builds and tests it
#   NEEDS      the groups of PACKAGES it needs; a group in brackets ([NAME]) only some of its
#              checks need: asked for by name, the build needs it all the same; as a part of
#              `all` on a release whose archive lacks it, the build says which checks it could
#              not run (not_run) and runs the rest
#   ABOUT      what it is, for the usage
#   --part-of-others: not in `all` (its tests run within other builds)
# shellcheck disable=SC2034 # the registry, read by scripts/test
add_build() {
    local name=$1
    BUILDS+=("$name")
    BUILD_RUNS[$name]=$2
    BUILD_NEEDS[$name]=$3
    BUILD_ABOUT[$name]=$4
    BUILD_IN_ALL[$name]=1
    [ "${5:-}" != --part-of-others ] || BUILD_IN_ALL[$name]=
}

# The work a platform does for one of the commands in scripts/ (run, check, soak, bench,
# serve), so that no command names a platform's build folders or tools:
#   add_command COMMAND PLATFORM FUNCTION SYNOPSIS ABOUT
# FUNCTION ARGUMENT... does it: it refuses (refuse) an argument it does not take before it
# installs or builds anything. SYNOPSIS and ABOUT are its lines in the command's --help: what
# follows the command's name, and what it does. A command runs the first platform's that
# registered it, or, for one that more platforms do (scripts/bench), the one its first argument
# names (the first platform's SYNOPSIS leaves the name out, the others' start with it).
COMMANDS=()
declare -A COMMAND_RUNS=() COMMAND_SYNOPSIS=() COMMAND_ABOUT=()
add_command() {
    COMMANDS+=("$1 $2")
    COMMAND_RUNS["$1 $2"]=$3
    COMMAND_SYNOPSIS["$1 $2"]=$4
    COMMAND_ABOUT["$1 $2"]=$5
}

# The platforms that do this command's work, in the registry's order, one a line.
command_platforms() {
    local entry
    for entry in "${COMMANDS[@]}"; do
        [ "${entry%% *}" != "$1" ] || echo "${entry#* }"
    done
}

# What every platform that does this command's work registered for its --help: a line with the
# command (its path here) and the synopsis, then what it does, folded and indented.
command_usage() {
    local command=$1 platform about
    while IFS= read -r platform; do
        printf '  %s %s\n' "$command" "${COMMAND_SYNOPSIS["${command##*/} $platform"]}"
        about=$(tr -s ' \n' ' ' <<<"${COMMAND_ABOUT["${command##*/} $platform"]}")
        printf '%s\n' "${about% }" | fold -s -w 88 | sed 's/ $//; s/^/      /'
    done < <(command_platforms "${command##*/}")
}

# Runs a command's work: run_command COMMAND ARGUMENT..., by the platform its first argument
# names if one registered it, else by the first that did.
run_command() {
    local command=$1 platforms=()
    shift
    mapfile -t platforms < <(command_platforms "$command")
    if [ ${#platforms[@]} -eq 0 ]; then
        echo "no platform does the work of $command (add_command in platforms/*/steps.sh)" >&2
        exit 2
    fi
    local platform=${platforms[0]}
    if [ $# -gt 0 ] && [ -n "${COMMAND_RUNS["$command $1"]+set}" ]; then
        platform=$1
        shift
    fi
    "${COMMAND_RUNS["$command $platform"]}" "$@"
}

# The platforms, in the order CMakePresets.json's top-level "include" names their presets, as
# platforms/registry.cmake reads it, the reader CMake's configure uses too; CMake is installed
# first where it is missing. A file it refuses stops the script with its one line.
PLATFORMS=()
read_platforms() {
    local said line
    if ! command -v cmake >/dev/null; then need_packages cmake; fi
    said=$(cmake -DPRESETS="$1/CMakePresets.json" -P "$1/platforms/registry.cmake" 2>&1) || {
        echo "CMake cannot read $1/CMakePresets.json: $(tail -n 1 <<<"$said")" >&2
        exit 2
    }
    PLATFORMS=()
    while IFS= read -r line; do
        case $line in
        "platform "*) PLATFORMS+=("${line#platform }") ;;
        "refused "*)
            echo "${line#refused }" >&2
            exit 2
            ;;
        esac
    done <<<"$said"
    if [ ${#PLATFORMS[@]} -eq 0 ]; then
        echo "CMake read no platform from $1/CMakePresets.json: $said" >&2
        exit 2
    fi
}

# Reads the registry and sources each platform's steps, from the top of this source tree.
load_platforms() {
    local top=$1 platform
    read_platforms "$top"
    for platform in "${PLATFORMS[@]}"; do
        if [ ! -f "$top/platforms/$platform/steps.sh" ]; then
            echo "CMakePresets.json names the platform $platform, which has no" \
                "platforms/$platform/steps.sh" >&2
            exit 2
        fi
        # shellcheck source=/dev/null
        . "$top/platforms/$platform/steps.sh"
    done
}
