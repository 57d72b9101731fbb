#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: scripts/test fresh [--ci] [RELEASE] [BUILD ...]
#
# Proves the README on a machine nobody prepared: bootstraps a minimal Debian root of the release
# named (one of RELEASES in lists.sh; every one side by side when none is named), gives it only
# what a fresh machine on this network would have (the trusted certificates, apt's and npm's
# proxy settings, and apt's settings for this network's archive), adds a user with sudo, clones
# the current commit into that user's home, and there, as that user, runs `scripts/run` with no
# display and then `scripts/test` with the builds named (linux when none is). It prints each step
# with its time and the tests' summaries. With --ci, the builds are `all` less those
# CI_LEAVES_OUT names for the release (all -BUILD ... -label:LABEL), if any.
#
# The release is looked up in the Debian archive this machine's apt uses (SPIN_DEBIAN_MIRROR
# names another) before anything is made: its codename is read from there and printed (testing's
# changes over time), and an archive that does not serve it, or cannot be reached, stops the run
# with one line saying which and where.
#
# With the releases (package or all), a root of a release newer than the oldest also takes the
# releases the platforms check on other machines (add_release_elsewhere: the Debian package)
# that the oldest release's root of the same commit built: after its tests (and once the oldest's
# root has made them, when they run side by side), each put by its platform's script on a copy
# of the fresh machine kept from before anything else was installed, and taken off again; then
# checked in the root as a user would.
#
# The root runs in mount and PID namespaces of its own, entered with pivot_root, so that to the
# programs in it (a browser's sandbox included) it is a machine's own root, not a chroot. Its
# mounts (/proc, /sys, /dev, /dev/pts, /dev/shm) exist only in that mount namespace, and every
# process in it ends with it; the EXIT trap also ends it on failure or Ctrl-C and checks that
# nothing is left mounted or running before the root is deleted. Every step stops at its first
# error, and the summary names the step that failed and its log.
#
# Downloads are kept between runs under /var/cache/spinning-square/fresh-machine, or the folder
# SPIN_FRESH_CACHE names (the bootstrap's and apt's .deb files, per release); they only save
# time: every file is checked against the archive's signed indexes. SPIN_KEEP_FRESH_ROOT=1 keeps
# the root afterwards, for a look inside; the logs and summaries go to build/fresh/<release>, or
# to SPIN_FRESH_RESULTS/<release>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/lib.sh

answer_help "$@"
ci='' release='' builds=()
for arg in "$@"; do
    if [ "$arg" = --ci ]; then
        ci=--ci
    elif [ "$arg" = all ] || [ -n "${BUILD_NEEDS[${arg#-}]+set}" ] ||
        [[ "$arg" =~ ^-label:[a-z0-9-]+$ ]]; then
        builds+=("$arg")
    elif [ -n "${RELEASE_TITLE[$arg]+set}" ] && [ -z "$release" ]; then
        release=$arg
    else
        echo "scripts/test fresh: '$arg' is neither a Debian release this project runs on" \
            "(${RELEASES[*]}) nor a build (${BUILDS[*]} all)" >&2
        usage >&2
        exit 2
    fi
done

# Runs this script again as root, through sudo, with the settings it reads from the environment.
again_as_root() {
    exec sudo SPIN_KEEP_FRESH_ROOT="${SPIN_KEEP_FRESH_ROOT:-}" \
        SPIN_DEBIAN_MIRROR="${SPIN_DEBIAN_MIRROR:-}" SPIN_FRESH_RESULTS="${SPIN_FRESH_RESULTS:-}" \
        SPIN_FRESH_CACHE="${SPIN_FRESH_CACHE:-}" SPIN_CI_STARTED="${SPIN_CI_STARTED:-}" \
        bash "$0" "$@"
}

# No release named: every release side by side, each in a root of its own (one run to its end
# whatever the others do). Much of a root's time is waiting on the archive, timers and frames, so
# they share two cores with little lost. The oldest's output is shown as it comes; each newer
# one's is kept in a log of its own while it runs and shown whole when it ends. A newer root
# takes the package the oldest builds, once made (or once the oldest has ended:
# SPIN_FRESH_OLDEST_ENDED). Then each root's time, and with --ci the whole run's against CI's
# budget (a notice, never a failure: these machines are shared, and their pace varies).
if [ -z "$release" ]; then
    # Asked once, here, rather than by each root at once behind its log.
    [ "$(id -u)" -eq 0 ] || again_as_root "$@"
    failed=() took=()
    oldest=${RELEASES[0]}
    logs=${SPIN_FRESH_RESULTS:-$top/build/fresh}
    mkdir -p "$logs"
    # Nothing of an earlier run's oldest root may pass for this one's.
    rm -rf "$logs/$oldest.ended" "$logs/$oldest/dist"
    declare -A side_by_side=()
    trap 'kill -TERM "${side_by_side[@]}" 2>/dev/null; wait; exit 143' INT TERM
    for release in "${RELEASES[@]:1}"; do
        (
            # Stopped, it stops its root, which then cleans up after itself.
            trap 'kill -TERM "$root" 2>/dev/null; wait "$root"; exit 143' INT TERM
            started=$SECONDS status=0
            SPIN_FRESH_OLDEST_ENDED=$logs/$oldest.ended bash "$0" ${ci:+"$ci"} "$release" \
                "${builds[@]}" &
            root=$!
            wait "$root" || status=$?
            echo $((SECONDS - started)) >"$logs/$release.took"
            exit "$status"
        ) >"$logs/$release.log" 2>&1 &
        side_by_side[$release]=$!
        echo "== $(date +%T) ${RELEASE_TITLE[$release]}'s root started beside the others: its output is in $logs/$release.log until it ends"
    done
    started=$SECONDS
    bash "$0" ${ci:+"$ci"} "$oldest" "${builds[@]}" || failed+=("$oldest")
    took+=("$(printf '%-24s %5d s' "${RELEASE_TITLE[$oldest]}" $((SECONDS - started)))")
    touch "$logs/$oldest.ended"
    for release in "${RELEASES[@]:1}"; do
        wait "${side_by_side[$release]}" || failed+=("$release")
        cat "$logs/$release.log"
        took+=("$(printf '%-24s %5d s' "${RELEASE_TITLE[$release]}" "$(cat "$logs/$release.took")")")
    done
    echo
    printf '  %s\n' "${took[@]}"
    if [ -n "$ci" ]; then
        # From .ci/run's start when it says when that was (SPIN_CI_STARTED, seconds since 1970).
        whole=$SECONDS
        [ -z "${SPIN_CI_STARTED:-}" ] || whole=$(($(date +%s) - SPIN_CI_STARTED))
        budget=$((CI_BUDGET_MINUTES * 60))
        verdict="within it"
        [ "$whole" -le "$budget" ] || verdict="OVER IT by $((whole - budget)) s"
        printf '  %-24s %5d s (%d.%d min), against CI'"'"'s budget of %d minutes: %s\n' \
            "the whole run" "$whole" $((whole / 60)) $((whole % 60 / 6)) \
            "$CI_BUDGET_MINUTES" "$verdict"
    fi
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fresh machines: FAILED on ${failed[*]}"
        exit 1
    fi
    echo "fresh machines: passed on ${RELEASES[*]}"
    exit 0
fi
if [ -n "$ci" ] && [ ${#builds[@]} -eq 0 ]; then
    builds=(all)
    for build in ${CI_LEAVES_OUT[$release]:-}; do builds+=("-$build"); done
fi
what=${builds[*]:-linux}
debian=${RELEASE_TITLE[$release]}

if [ "$(id -u)" -ne 0 ]; then
    echo "Bootstrapping a root and entering it needs root: asking sudo."
    again_as_root "$release" "${builds[@]}"
fi

commit=$(git rev-parse HEAD)
cache=${SPIN_FRESH_CACHE:-/var/cache/spinning-square/fresh-machine}/$release
user=newcomer
home=/home/$user
clone=$home/spinning-square
fresh_results=${SPIN_FRESH_RESULTS:-$top/build/fresh}
results=$fresh_results/$release
# The logs of what runs out here; the root's own are copied to $results/logs.
LOG_DIR=$results/host
rm -rf "$results/logs" "$results/dist" "$LOG_DIR"
mkdir -p "$results" "$cache/debootstrap" "$cache/apt-archives/partial"
: >"$results/summary.txt"

work=
inside=
codename=
handing_over=

# What is mounted at or under this folder, deepest first.
mounted_under() {
    awk -v w="$1/" 'index($2 "/", w) == 1 { print $2 }' /proc/self/mounts | sort -r
}

# Ends whatever still runs in the root, unmounts what is left, keeps its logs and releases, and
# deletes it.
clean_up_root() {
    if [ -n "$inside" ] && kill -0 "$inside" 2>/dev/null; then
        echo "ending everything still running in the root …"
        kill -KILL "$inside" 2>/dev/null || true
    fi
    # The releases' hand-over waits for releases a failed run never makes: ended first, since
    # what follows waits for every job.
    [ -z "$handing_over" ] || kill "$handing_over" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$work" ] || return 0
    # The namespaces hold the root's mounts; nothing of it may be left mounted out here.
    local mounted proc left=()
    mounted=$(mounted_under "$work")
    if [ -n "$mounted" ]; then
        echo "unmounting what is left under $work …"
        printf '%s\n' "$mounted" | xargs -r -n 1 umount -l
    fi
    for proc in /proc/[0-9]*; do
        case "$(readlink "$proc/root" 2>/dev/null)" in
        "$work"/*) left+=("${proc#/proc/}") ;;
        esac
    done
    if [ ${#left[@]} -gt 0 ]; then
        echo "ending processes left in the root: ${left[*]}"
        kill -KILL "${left[@]}" 2>/dev/null || true
    fi
    if [ -d "$work/root$clone/build/logs" ]; then
        cp -r "$work/root$clone/build/logs" "$results/logs"
    fi
    # The releases built there, for a newer release's root to install.
    if [ -d "$work/root$clone/build/dist" ] && [ ! -d "$results/dist" ]; then
        hand_over_releases
    fi
    if [ -n "${SPIN_KEEP_FRESH_ROOT:-}" ]; then
        echo "kept the root at $work/root"
    elif [ -z "$(mounted_under "$work")" ]; then
        rm -rf "$work"
    else
        echo "something is still mounted under $work: not deleting it" >&2
    fi
}

finish() {
    local status=$?
    set +e
    trap - EXIT INT TERM
    end_step_log
    clean_up_root
    echo
    echo "fresh $debian ($release${codename:+, $codename}) root, scripts/test $what, commit ${commit:0:12}:"
    report_steps "$status" | tee -a "$results/summary.txt"
    # What the tests counted, then scripts/test's own summary: its time per build and per CTest
    # label, and what it could not run.
    if [ -f "$results/logs/test-output.txt" ]; then
        sed 's/^[0-9:]* //' "$results/logs/test-output.txt" | awk '
            /^scripts\/test .*:$/ { summary = 1 }
            summary || /tests passed|tests failed|^(ℹ|#) (tests|pass|fail) / { print "  " $0 }' |
            tee -a "$results/summary.txt"
    fi
    echo "  logs: $results"
    if [ "$status" -eq 0 ]; then echo "fresh machine: passed"; else echo "fresh machine: FAILED ($status)"; fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The Debian archive this machine's apt uses, as "URI suite component" lines for the release
# wanted: the suites of this machine's own release (bookworm, bookworm-updates,
# bookworm-security, ...) renamed to the release's codename, those the archive serves.
# SPIN_DEBIAN_MIRROR, when set, is the whole archive instead. With neither, one line saying so
# and a failure: no archive is made up.
debian_archive() {
    local own lines archive
    own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ -n "${SPIN_DEBIAN_MIRROR:-}" ]; then
        lines="$SPIN_DEBIAN_MIRROR $codename main"
    else
        archive=$(host_debian_archive)
        lines=$(awk -v own="$own" -v wanted="$codename" '
            $2 == own || index($2, own "-") == 1 { sub("^" own, wanted, $2); print }' <<<"$archive")
    fi
    if [ -z "$lines" ]; then
        echo "this machine's apt uses no Debian archive of its own release ($own):" \
            "name one in SPIN_DEBIAN_MIRROR" >&2
        return 1
    fi
    local uri suite component
    while read -r uri suite component; do
        if [ "$suite" = "$codename" ] || release_file "$uri" "$suite" >/dev/null 2>&1; then
            echo "$uri $suite $component"
        fi
    done <<<"$lines"
}

# The archive's Release file of a suite, on standard output, through apt's own downloader (and so
# its proxy settings); fails with apt's complaint on standard error when it cannot be had.
release_file() {
    local file
    file=$(mktemp)
    if ! /usr/lib/apt/apt-helper download-file "${1%/}/dists/$2/Release" "$file" >"$file.out" 2>&1; then
        grep -E '^(E|W): ' "$file.out" | head -n 1 >&2
        rm -f "$file" "$file.out"
        return 1
    fi
    cat "$file"
    rm -f "$file" "$file.out"
}

# The release's suite in the archive: its codename, read from its Release file. One line and a
# failure when the archive does not serve it or cannot be reached.
read_release() {
    local mirror said release_text
    mirror=$(debian_mirror)
    if ! release_text=$(release_file "$mirror" "$release" 2>"$results/release.err"); then
        said=$(sed 's/^E: //' "$results/release.err")
        echo "the Debian archive at $mirror does not serve $release, or cannot be reached: ${said:-no Release file}" >&2
        return 1
    fi
    codename=$(sed -n 's/^Codename: *//p' <<<"$release_text")
    codename=${codename:-$release}
    step "$debian is $codename in the archive at $mirror ($(sed -n 's/^Date: *//p' <<<"$release_text"))"
}

bootstrap() {
    need_packages debootstrap
    local mirror script=
    mirror=$(debian_archive | awk -v wanted="$codename" '$2 == wanted { print $1; exit }')
    # A debootstrap older than the release has no script of its name; its script for unstable,
    # which every debootstrap has, makes testing's roots as well.
    if [ ! -e "/usr/share/debootstrap/scripts/$codename" ]; then
        script=/usr/share/debootstrap/scripts/sid
        step "this debootstrap has no script for $codename: its script for unstable ($script) makes it"
    fi
    step "debootstrap --variant=minbase $codename $work/root $mirror $script"
    quietly fresh-bootstrap debootstrap --variant=minbase --cache-dir="$cache/debootstrap" \
        "$codename" "$work/root" "$mirror" ${script:+"$script"}
}

# Only what a fresh machine on this network would have: its archive, name service, trusted
# certificates, proxy settings and this network's settings for the archive (a dated copy of
# Debian's, whose Release files may be past their Valid-Until, as this machine's apt knows).
configure() {
    local root=$work/root
    debian_archive | awk '{ s[$1 " " $2] = s[$1 " " $2] " " $3 }
        END { for (k in s) print "deb " k s[k] }' | sort >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
        "$(hostname)" >"$root/etc/hosts"
    hostname >"$root/etc/hostname"
    # dpkg unpacking without a sync for every file, as Debian's container images are set up: the
    # root is thrown away after the run, so a crash could lose nothing of it, and the same
    # packages are installed sooner.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
    # Certificates this machine trusts beyond Debian's own (installed with ca-certificates).
    if [ -d /usr/local/share/ca-certificates ]; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    fi
    apt-config dump | grep -iE '^Acquire::([a-z]+::Proxy|Check-Valid-Until|Check-Date) ' \
        >"$root/etc/apt/apt.conf.d/80network" || true
    [ -s "$root/etc/apt/apt.conf.d/80network" ] || rm -f "$root/etc/apt/apt.conf.d/80network"
    local npmrc
    for npmrc in /etc/npmrc /usr/etc/npmrc; do
        if [ -f "$npmrc" ]; then
            mkdir -p "$root$(dirname "$npmrc")"
            grep -E '^\s*(registry|proxy|https-proxy|noproxy|cafile|strict-ssl)\s*=' "$npmrc" \
                >"$root$npmrc" || true
            [ -s "$root$npmrc" ] || rm -f "$root$npmrc"
        fi
    done
    cp "$work/spinning-square.bundle" "$root/tmp/"
    # What runs in the root before the clone is there.
    cp -r scripts/fresh "$root/tmp/fresh"
}

# Runs the rest of the script's argument, as root, inside the root's own namespaces.
inside_root() {
    local root=$work/${machine:-root}
    unshare --mount --pid --fork --kill-child --propagation private \
        bash -c "$(declare -f enter_root)"'; enter_root "$@"' enter_root "$root" "$cache" "$@" &
    inside=$!
    wait "$inside"
}

# In the new mount namespace: the root's mounts, then pivot_root into it.
enter_root() {
    set -euo pipefail
    local root=$1 cache=$2
    shift 2
    mount --bind "$root" "$root"
    mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
    mount -t sysfs -o nosuid,nodev,noexec,ro sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"
    mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
    cd "$root"
    mkdir -p .host
    pivot_root . .host
    cd /
    umount -l /.host
    rmdir /.host
    # A clean environment, but for the network's proxies if there are any.
    local proxies=() name
    for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
        [ -z "${!name:-}" ] || proxies+=("$name=${!name}")
    done
    exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" "${proxies[@]}" "$@"
}

# A command as the newcomer, in a login shell of theirs: their environment, no DISPLAY.
as_newcomer() {
    inside_root runuser --login "$user" \
        --whitelist-environment=http_proxy,https_proxy,no_proxy,HTTP_PROXY,HTTPS_PROXY,NO_PROXY \
        --command "$1"
}

# On a release newer than the oldest, with the releases: the releases the platforms check on
# other machines (add_release_elsewhere) that the oldest release's own fresh root built from
# this commit, each a file of its dist. They are checked on a copy of this root kept as it was
# before anything else was installed, and then in this root as the newcomer gets them.
oldest=${RELEASES[0]} elsewhere=()
with_releases=
takes_older=
older="${RELEASE_TITLE[$oldest]}'s"
declare -A elsewhere_file=()
if printf '%s\n' "${builds[@]}" | grep -qxE 'package|all'; then
    with_releases=yes
    [ "$release" = "$oldest" ] || takes_older=yes
fi

# The fresh machine as it is before anything else: a copy of the root, for the older release.
keep_fresh_copy() {
    cp -a "$work/root" "$work/fresh-copy"
}

# The releases this root made, for a newer release's root: its build/dist and the commit, put
# in place whole (a newer root may be reading it).
hand_over_releases() {
    rm -rf "$results/dist.new"
    cp -r "$work/root$clone/build/dist" "$results/dist.new"
    echo "$commit" >"$results/dist.new/commit"
    mv "$results/dist.new" "$results/dist"
}

# In the oldest release's root: hands its releases over as soon as it has made them, not when it
# ends (its checks of them take minutes more). scripts/package moves build/dist into place whole.
hand_over_when_made() {
    until [ -f "$work/root$clone/build/dist/SHA256SUMS" ]; do sleep 5; done
    hand_over_releases
}

# Beside the oldest release's root (SPIN_FRESH_OLDEST_ENDED names the file made when it ends),
# waits until it has handed over its releases of this commit, or has ended.
wait_for_oldest() {
    until [ "$(cat "$fresh_results/$oldest/dist/commit" 2>/dev/null)" = "$commit" ] ||
        [ -e "$SPIN_FRESH_OLDEST_ENDED" ]; do
        sleep 5
    done
}

# The older release's files of this commit there are (elsewhere, elsewhere_file), and a line in
# the summary for each that is not.
find_older_releases() {
    local older_dist=$fresh_results/$oldest/dist platform file
    for platform in "${RELEASES_ELSEWHERE[@]}"; do
        file=
        if [ "$(cat "$older_dist/commit" 2>/dev/null)" = "$commit" ]; then
            file=$(find "$older_dist" -name "${ELSEWHERE_PATTERN[$platform]}" | head -n 1)
        fi
        if [ -z "$file" ]; then
            timings+=("$(printf '%-64s %s' "$older ${ELSEWHERE_NAME[$platform]} on $debian" \
                "skipped: none of this commit in $older_dist (scripts/test fresh $what builds it first)")")
            continue
        fi
        elsewhere+=("$platform")
        elsewhere_file[$platform]=$file
    done
}

# The release on the copy of the fresh machine, as root, by the platform's BEFORE script (copied
# in, since no clone is there); and into this root for the newcomer.
older_release_first() {
    local platform=$1 file=${elsewhere_file[$1]}
    cp "$file" "$work/root/tmp/"
    cp "$file" "${ELSEWHERE_BEFORE[$platform]}" "$work/fresh-copy/tmp/"
    machine=fresh-copy inside_root bash "/tmp/$(basename "${ELSEWHERE_BEFORE[$platform]}")" \
        "/tmp/$(basename "$file")"
}

clone_commit() {
    as_newcomer "git -c advice.detachedHead=false -c init.defaultBranch=main clone --quiet \
        /tmp/spinning-square.bundle $clone && git -C $clone -c advice.detachedHead=false \
        checkout --quiet $commit && git -C $clone log -1 --format='%h %s'"
}

# The commit, for the root to clone: git's complaints, if it cannot be bundled, in the step's log.
bundle_commit() {
    git -C "$top" bundle create "$work/spinning-square.bundle" HEAD
}

timed "look $release up in the Debian archive" read_release
work=$(mktemp -d /var/tmp/spinning-square-fresh.XXXXXX)
timed "bundle commit ${commit:0:12}" bundle_commit
timed "bootstrap a minimal $debian root ($codename)" bootstrap
timed "configure it as a machine on this network" configure
timed "install git, ca-certificates and sudo; add a user" inside_root bash /tmp/fresh/prepare-machine "$user"
[ -z "$takes_older" ] || timed "keep a copy of this fresh machine, for $older releases" keep_fresh_copy
timed "clone commit ${commit:0:12} to $clone" clone_commit
suite=
[ "$what" = linux ] || suite=" $what"
timed "scripts/run (no DISPLAY), as $user" as_newcomer "cd $clone && scripts/run"
if [ -n "$with_releases" ] && [ "$release" = "$oldest" ]; then
    hand_over_when_made &
    handing_over=$!
fi
timed "scripts/test$suite, as $user" as_newcomer "cd $clone && scripts/fresh/run-tests $what"
if [ -n "$takes_older" ]; then
    [ -z "${SPIN_FRESH_OLDEST_ENDED:-}" ] ||
        timed "wait for the ${RELEASE_TITLE[$oldest]} root beside this one to make its releases" \
            wait_for_oldest
    find_older_releases
fi
for platform in "${elsewhere[@]}"; do
    timed "$older ${ELSEWHERE_NAME[$platform]} on the copy of this fresh machine, before anything else" \
        older_release_first "$platform"
done
for platform in "${elsewhere[@]}"; do
    timed "$older ${ELSEWHERE_NAME[$platform]} as $user gets it" as_newcomer \
        "cd $clone && ${ELSEWHERE_AFTER[$platform]} /tmp/$(basename "${elsewhere_file[$platform]}")"
done
