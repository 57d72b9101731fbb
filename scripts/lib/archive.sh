# SPDX-License-Identifier: MIT
# The Debian archive: the packages the platforms need, in groups; what of them is missing here
# and what the archive lacks; installing them; and where the archive this machine's apt uses is.
# Whatever apt or dpkg cannot answer ends the script, saying so: a failure to ask is never taken
# as an answer.
# shellcheck shell=bash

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

# Whether the archive apt knows has a version of this package to install. An apt-cache that
# cannot answer ends the script with its complaint.
in_archive() {
    local said candidate
    if ! said=$(apt-cache policy "$1" 2>&1); then
        echo "apt-cache cannot say whether the archive has $1: $(grep -m 1 '^E: ' <<<"$said" ||
            tail -n 1 <<<"$said")" >&2
        exit 1
    fi
    candidate=$(sed -n 's/^ *Candidate: //p' <<<"$said")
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

# Sets missing to those of these names (each maybe a|b) none of whose alternatives is installed.
missing=()
find_missing() {
    local name
    missing=()
    for name in "$@"; do
        name_installed "$name" || missing+=("$name")
    done
}

# Whether every package of these groups is installed.
groups_installed() {
    group_packages "$@"
    find_missing "${packages[@]}"
    [ ${#missing[@]} -eq 0 ]
}

# apt's lists, brought up to date once per run (and again after an architecture is added).
apt_lists_fresh=
update_apt_lists() {
    [ -z "$apt_lists_fresh" ] || return 0
    # shellcheck disable=SC2154 # as_root: steps.sh's
    quietly apt "${as_root[@]}" apt-get update
    apt_lists_fresh=1
}

# Adds to dpkg the foreign architectures these package names name (libgl-dev:arm64, say), for
# apt to learn of them when it next updates its lists.
add_architectures() {
    local architecture
    while IFS= read -r architecture; do
        dpkg --print-foreign-architectures | grep -qx "$architecture" && continue
        step "adding the $architecture architecture to dpkg …"
        # shellcheck disable=SC2154 # as_root: steps.sh's
        "${as_root[@]}" dpkg --add-architecture "$architecture"
        apt_lists_fresh=
    done < <(printf '%s\n' "$@" | tr '|' '\n' | sed -n 's/.*://p' | sort -u)
}

# Sets lacking to those of these names whose every alternative the archive lacks, as apt's lists
# know it now: a look-up, which changes nothing.
lacking=()
find_lacking() {
    local name
    lacking=()
    for name in "$@"; do
        first_in_archive "$name" || lacking+=("$name")
    done
}

# Makes apt ready to install these names that are missing here, and sets lacking to those the
# archive has not got: apt's lists brought up to date, and the foreign architectures the names
# give added to dpkg, but only once the archive has every name of this machine's own
# architecture (a build the archive cannot serve adds no architecture to the machine).
prepare_archive_for() {
    local native=() name
    lacking=()
    [ $# -gt 0 ] || return 0
    for name in "$@"; do
        [[ "$name" == *:* ]] || native+=("$name")
    done
    update_apt_lists
    find_lacking "${native[@]}"
    [ ${#lacking[@]} -eq 0 ] || return 0
    add_architectures "$@"
    update_apt_lists
    find_lacking "$@"
}

# Installs whichever of the named packages are missing (of alternatives a|b, the first the
# archive has); through sudo when not run as root. Nothing is asked for when everything is
# already there. A package the archive does not have fails the call with one line naming it.
need_packages() {
    local name
    find_missing "$@"
    [ ${#missing[@]} -gt 0 ] || return 0
    prepare_archive_for "${missing[@]}"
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
    # shellcheck disable=SC2154 # as_root: steps.sh's
    quietly apt "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${chosen[@]}"
}

# Installs what these groups of PACKAGES hold (all of it, or the call fails).
need_groups() {
    group_packages "$@"
    need_packages "${packages[@]}"
}

# The Debian archive this machine's apt uses, as "URI suite component" lines (apt's own
# complaint, and a failure, when it cannot say).
host_debian_archive() {
    # apt's own $(NAME) fields, not the shell's.
    # shellcheck disable=SC2016
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' | sort -u
}

# The archive's main mirror (not its security one): SPIN_DEBIAN_MIRROR when that is set, else
# the one this machine's apt uses. With neither, one line saying so and a failure: no mirror is
# made up.
debian_mirror() {
    if [ -n "${SPIN_DEBIAN_MIRROR:-}" ]; then
        echo "$SPIN_DEBIAN_MIRROR"
        return 0
    fi
    local archive mirror
    archive=$(host_debian_archive)
    mirror=$(awk '$2 !~ /-security$/ { print $1; exit }' <<<"$archive")
    if [ -z "$mirror" ]; then
        echo "this machine's apt uses no Debian archive (apt-get indextargets lists none):" \
            "name one in SPIN_DEBIAN_MIRROR" >&2
        return 1
    fi
    echo "$mirror"
}
