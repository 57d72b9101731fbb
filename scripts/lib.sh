# SPDX-License-Identifier: MIT
# Shared by the commands in this folder: their usage, quiet output (one line per step on the
# terminal, each command's own output in a log), timed steps that stop at their first error,
# installing what is missing, configuring and building a preset, and the platforms: each folder
# of platforms/ brings its own steps (its steps.sh), which register its builds, its releases and
# the Debian packages they need here. The lists the commands share are in lists.sh.
# shellcheck shell=bash

# Every script runs under set -euo pipefail; command substitutions stop at their first error too.
shopt -s inherit_errexit

# shellcheck source=scripts/lists.sh
. "$(dirname "${BASH_SOURCE[0]}")/lists.sh"

# Each command's own output goes to a log here; the terminal shows what is being done.
LOG_DIR=${LOG_DIR:-$PWD/build/logs}

# Prints what is being done, as one line.
step() {
    printf '%s\n' "$*"
}

# The command's usage: its header comment from the line that starts "usage:" to the comment's
# end.
usage() {
    sed -n '/^# usage:/,/^[^#]/{/^#/!d; s/^# \{0,1\}//; p}' "$0"
}

# --help (or -h) among the arguments: the usage, and the command ends there with status 0.
answer_help() {
    local arg
    for arg in "$@"; do
        case "$arg" in
        -h | --help)
            usage
            exit 0
            ;;
        esac
    done
}

# An argument the command does not take: what is wrong with it, the usage, and status 2, before
# anything is installed or built.
refuse() {
    printf '%s: %s\n' "${0#"$PWD/"}" "$*" >&2
    usage >&2
    exit 2
}

# What runs a command as root: nothing for root, sudo for anyone else. "${as_root[@]}" COMMAND.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# Runs a program with its output appended to $LOG_DIR/NAME.log. On failure, says so, shows the
# end of that log and where the whole of it is, and gives the program's status back. Only
# programs: its status is taken on the left of ||, where bash turns errexit off, so a shell
# function would run on past its first failure; one is refused.
quietly() {
    local name=$1 status=0
    shift
    local kind
    kind=$(type -t "$1" || true)
    case "$kind" in
    file) ;;
    "")
        echo "quietly: no program named $1" >&2
        return 127
        ;;
    *)
        echo "quietly runs programs only, and $1 is a shell $kind" \
            "(it would run on past a failure)" >&2
        return 2
        ;;
    esac
    mkdir -p "$LOG_DIR"
    local log=$LOG_DIR/$name.log
    printf '\n$ %s\n' "$*" >>"$log"
    "$@" >>"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        printf 'failed (status %d): %s\n--- last lines of %s ---\n' "$status" "$*" "$log" >&2
        tail -n 40 "$log" >&2
        printf -- '--- the whole log: %s ---\n' "$log" >&2
    fi
    return "$status"
}

# Timed steps. `timed NAME COMMAND...` runs a step with its output on the terminal and in a log
# of its own, and notes how long it took. A step runs under errexit like the rest of the script,
# so its first failing command ends the script there: call timed as a command of its own, never
# on the left of || or && or as an if's condition, where bash would turn errexit off inside it.
# A script that runs steps calls report_steps from its EXIT trap: it names the step that failed
# and its log, and gives every step's time.
timings=()
current_step=
step_log=
step_tee=
timed() {
    current_step=$1
    step_started=$SECONDS
    mkdir -p "$LOG_DIR/steps"
    step_log=$LOG_DIR/steps/$(printf '%02d' $((${#timings[@]} + 1)))-$(tr -cs 'A-Za-z0-9' '-' <<<"$1" |
        sed 's/^-//; s/-$//' | cut -c1-60).log
    step "== $1"
    shift
    exec {terminal_out}>&1 {terminal_err}>&2 > >(tee "$step_log") 2>&1
    step_tee=$!
    "$@"
    end_step_log
    timings+=("$(printf '%-64s %5d s' "$current_step" $((SECONDS - step_started)))")
    current_step=
}

# Output back to the terminal, once the step's log has all of it.
end_step_log() {
    [ -n "$step_tee" ] || return 0
    exec >&"$terminal_out" 2>&"$terminal_err" {terminal_out}>&- {terminal_err}>&-
    wait "$step_tee" || true
    step_tee=
}

# The steps' times, a line each, and the step that did not end, if one did not: call it from the
# EXIT trap with the script's status.
report_steps() {
    local status=$1
    end_step_log
    if [ -n "$current_step" ]; then
        timings+=("$(printf '%-64s %5d s, FAILED (status %d)' "$current_step" \
            $((SECONDS - step_started)) "$status")")
    fi
    [ ${#timings[@]} -eq 0 ] || printf '  %s\n' "${timings[@]}"
    if [ -n "$current_step" ]; then
        printf 'failed in step "%s" (status %d); its log: %s\n' "$current_step" "$status" "$step_log"
    fi
}

# Debian packages, in groups by what they are for (PACKAGES, which the platforms' steps fill). A
# name may give alternatives, a|b: the first of them that is installed or that the archive has (a
# package's name can change between releases). A group in brackets, [NAME], is one that only some
# checks of a build need (BUILD_NEEDS).
declare -A PACKAGES=()

# add_packages GROUP NAMES: the Debian packages of a group, for a platform's steps.
add_packages() {
    PACKAGES[$1]=$2
}

installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# Whether the archive apt knows has a version of this package to install.
in_archive() {
    local candidate
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Whether one of a name's alternatives is installed.
name_installed() {
    local package
    for package in ${1//|/ }; do
        if installed "$package"; then return 0; fi
    done
    return 1
}

# Sets chosen_package to the first of a name's alternatives that the archive has; fails if it
# has none.
chosen_package=
first_in_archive() {
    for chosen_package in ${1//|/ }; do
        if in_archive "$chosen_package"; then return 0; fi
    done
    chosen_package=
    return 1
}

# Sets packages to the names these groups of PACKAGES hold, brackets taken off the group names.
# A group no platform has is a mistake in the caller, not a group with nothing in it: it says so
# and ends the script, whatever the call's context (it runs in the caller's shell, not in a
# command substitution, so that no status of it can be lost).
packages=()
group_packages() {
    local group
    packages=()
    for group in "$@"; do
        group=${group#[}
        group=${group%]}
        if [ -z "${PACKAGES[$group]+set}" ]; then
            echo "no package group named $group (the groups: $(printf '%s\n' "${!PACKAGES[@]}" |
                sort | tr '\n' ' ' | sed 's/ $//'))" >&2
            exit 2
        fi
        # The names, split at their spaces and line ends.
        # shellcheck disable=SC2206
        packages+=(${PACKAGES[$group]})
    done
}

# Whether every package of these groups is installed.
groups_installed() {
    group_packages "$@"
    local name
    for name in "${packages[@]}"; do
        if ! name_installed "$name"; then return 1; fi
    done
}

# apt's lists, brought up to date once per run (and again after an architecture is added).
apt_lists_fresh=
update_apt_lists() {
    [ -z "$apt_lists_fresh" ] || return 0
    quietly apt "${as_root[@]}" apt-get update
    apt_lists_fresh=1
}

# Adds the foreign architectures these package names name (libgl-dev:arm64, say) to dpkg,
# for apt to learn of them when it next updates its lists.
need_architectures() {
    local architecture
    while IFS= read -r architecture; do
        dpkg --print-foreign-architectures | grep -qx "$architecture" && continue
        step "adding the $architecture architecture to dpkg …"
        "${as_root[@]}" dpkg --add-architecture "$architecture"
        apt_lists_fresh=
    done < <(printf '%s\n' "$@" | tr '|' '\n' | sed -n 's/.*://p' | sort -u)
}

# Sets lacking to those of these names (each maybe a|b) that are neither installed nor in the
# archive. The names of this machine's own architecture are looked up first: when one of them is
# lacking, that is the answer, and no foreign architecture is added to dpkg to find out more.
# Otherwise the foreign architectures the names give are added and the rest looked up too.
lacking=()
find_lacking() {
    local missing=() native=() name
    lacking=()
    for name in "$@"; do
        name_installed "$name" || missing+=("$name")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    for name in "${missing[@]}"; do
        [[ "$name" == *:* ]] || native+=("$name")
    done
    update_apt_lists
    lacking_in_archive "${native[@]}"
    [ ${#lacking[@]} -eq 0 ] || return 0
    need_architectures "${missing[@]}"
    update_apt_lists
    lacking_in_archive "${missing[@]}"
}

# Adds to lacking those of these names whose every alternative the archive lacks.
lacking_in_archive() {
    local name
    for name in "$@"; do
        first_in_archive "$name" || lacking+=("$name")
    done
}

# Installs whichever of the named packages are missing (of alternatives a|b, the first the
# archive has); through sudo when not run as root. Nothing is asked for when everything is
# already there. A package the archive does not have fails the call with one line naming it.
need_packages() {
    local missing=() name
    for name in "$@"; do
        name_installed "$name" || missing+=("$name")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    find_lacking "${missing[@]}"
    if [ ${#lacking[@]} -gt 0 ]; then
        echo "this machine's Debian archive (apt's sources) has no ${lacking[*]}, which is needed here" >&2
        return 1
    fi
    local chosen=()
    for name in "${missing[@]}"; do
        first_in_archive "$name"
        chosen+=("$chosen_package")
    done
    local noun=packages
    [ ${#chosen[@]} -ne 1 ] || noun=package
    step "installing ${#chosen[@]} $noun: ${chosen[*]} …"
    quietly apt "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${chosen[@]}"
}

# Installs what these groups of PACKAGES hold (all of it, or the call fails).
need_groups() {
    group_packages "$@"
    need_packages "${packages[@]}"
}

# The Debian archive this machine's apt uses, as "URI suite component" lines.
host_debian_archive() {
    # apt's own $(NAME) fields, not the shell's.
    # shellcheck disable=SC2016
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' 2>/dev/null | sort -u
}

# The archive's main mirror (not its security one); Debian's own if this machine has none.
debian_mirror() {
    host_debian_archive | awk '$2 !~ /-security$/ { print $1; found = 1; exit }
        END { if (!found) print "http://deb.debian.org/debian/" }'
}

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

# Node's package manager: Debian's npm, unless the installed Node.js brings its own.
need_npm() {
    if ! command -v npm >/dev/null; then need_packages npm; fi
}

# The npm packages that drive the browsers (the browser tests, the web benchmark), as
# harness/web's lock file pins them.
need_browser_harness() {
    need_npm
    step "installing the browser harness's npm packages …"
    (cd harness/web && quietly npm npm ci --no-audit --no-fund)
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

# The releases scripts/package makes, each a platform's: in build/dist, every platform's
# (the default set), or in build/dist-SET a set of its own (arm64: the arm64 Debian package).
#   add_release PLATFORM SET FUNCTION NEEDS
# FUNCTION DIST VERSION makes the release's files in DIST and adds their names to released; NEEDS
# are the groups of PACKAGES it takes.
RELEASE_ORDER=()
declare -A RELEASE_MAKES=() RELEASE_NEEDS=() RELEASE_CHECK_NEEDS=() RELEASE_CHECK_SETUP=()
# shellcheck disable=SC2034 # the registry, read by scripts/package
add_release() {
    RELEASE_ORDER+=("$2 $1")
    RELEASE_MAKES["$2 $1"]=$3
    RELEASE_NEEDS["$2 $1"]=$4
}

# A platform's check of its release in build/dist as a user gets it,
# platforms/PLATFORM/check-release DIST OTHER_CLONE (scripts/test package runs it):
#   add_release_check PLATFORM SETUP NEEDS
# SETUP builds what the check runs with; NEEDS are the groups of PACKAGES both take.
add_release_check() {
    RELEASE_CHECK_SETUP[$1]=$2
    RELEASE_CHECK_NEEDS[$1]=$3
}
# shellcheck disable=SC2034 # read by scripts/package
released=()

# The version of the releases: the one project() gives in CMakeLists.txt.
project_version() {
    sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' \
        "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}

# For a release's archive: the same time (SOURCE_DATE_EPOCH) on every file under a folder.
stamp() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Packages the current commit in a clone at this folder; its releases end up in FOLDER/build/dist
# (further arguments go to scripts/package).
package_clone() {
    local folder=$1
    shift
    git -c advice.detachedHead=false -c init.defaultBranch=main clone --quiet . "$folder"
    (cd "$folder" && scripts/package "$@" >/dev/null)
}

# The same commit packaged twice (scripts/package with these arguments): here, and in a clone in
# a folder of another name, under CLONES. With changes not yet committed here, from two clones
# instead, so that both are that commit. Sets first to the folder the first run's releases went
# to (OUT, in the tree it ran in), and second to the second clone.
#   package_twice CLONES OUT [ARGUMENT...]
first=
second=
package_twice() {
    local clones=$1 out=$2
    shift 2
    if [ -z "$(git status --porcelain)" ]; then
        scripts/package "$@"
        first=$PWD/$out
    else
        step "uncommitted changes here: packaging commit $(git rev-parse --short HEAD) from a clone"
        package_clone "$clones/first" "$@"
        first=$clones/first/$out
    fi
    step "packaging the same commit again, from a clone in another folder …"
    second=$clones/a-second-clone-somewhere-else
    package_clone "$second" "$@"
}

# A new folder for a release check's clones, in clones; each is removed when scripts/test ends.
clones=
clone_folders=()
release_clones() {
    clones=$(mktemp -d "${TMPDIR:-/tmp}/spinning-square-release-check.XXXXXX")
    clone_folders+=("$clones")
}

# The releases as a user gets them (scripts/test package): every platform's release made twice,
# from two clones of one commit, then each checked by its platform's check-release.
test_package() {
    release_clones
    package_twice "$clones" build/dist
    local platform
    for platform in "${PLATFORMS[@]}"; do
        [ -z "${RELEASE_CHECK_SETUP[$platform]:-}" ] || "${RELEASE_CHECK_SETUP[$platform]}"
    done
    step "checking the releases as a user gets them …"
    tests/package/check-packages "$first" "$second"
}

# The platforms, in the order CMakePresets.json includes their presets: that list is the one
# place a platform is named outside its own folder.
PLATFORMS=()
mapfile -t PLATFORMS < <(sed -n 's|^ *"platforms/\([A-Za-z0-9_-]*\)/presets\.json",\{0,1\}$|\1|p' \
    "$(dirname "${BASH_SOURCE[0]}")/../CMakePresets.json")
for platform in "${PLATFORMS[@]}"; do
    # shellcheck source=/dev/null
    . "$(dirname "${BASH_SOURCE[0]}")/../platforms/$platform/steps.sh"
done
unset platform

# The releases' build, after the platforms': what making and checking every platform's release
# needs.
release_groups=()
for release in "${RELEASE_ORDER[@]}"; do
    [ "${release%% *}" = default ] || continue
    # shellcheck disable=SC2206
    release_groups+=(${RELEASE_NEEDS[$release]} ${RELEASE_CHECK_NEEDS[${release#* }]:-})
done
add_build package test_package "$(printf '%s\n' "${release_groups[@]}" | awk '!seen[$0]++' |
    tr '\n' ' ')" "the releases (scripts/package) as a user gets them: built twice the same, then
    each checked by its platform's check-release (installed, unpacked, run)"
unset release release_groups

