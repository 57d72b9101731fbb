#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test fresh [bookworm|trixie] [BUILD ...]
#
# Proves the README on a machine nobody prepared: bootstraps a minimal Debian root of the release
# named (Debian 12 "bookworm" or Debian 13 "trixie"; both, one after the other, when none is
# named), gives it only what a fresh machine on this network would have (the trusted
# certificates, apt and npm proxy settings), adds a user with sudo, clones the current commit
# into that user's home, and there, as that user, runs `scripts/run` with no display and then
# `scripts/test` with the builds named (linux when none is). It prints each step with its time and the
# tests' summaries.
#
# With the releases (package or all), a Debian 13 root also takes the Debian package that the
# Debian 12 root of the same commit built: installed on the fresh machine before anything else
# (its dependencies from Debian 13's archive) and purged again, and after the tests installed,
# run, read and purged as a user would.
#
# The root runs in mount and PID namespaces of its own, entered with pivot_root, so that to the
# programs in it (Chromium's sandbox included) it is a machine's own root, not a chroot. Its
# mounts (/proc, /sys, /dev, /dev/pts, /dev/shm) exist only in that mount namespace, and every
# process in it ends with it; the trap below also ends it on failure or Ctrl-C and checks that
# nothing is left mounted or running before the root is deleted.
#
# Downloads are kept between runs under /var/cache/spinning-square (the bootstrap's and apt's
# .deb files, per release); they only save time: every file is checked against the archive's
# signed indexes. SPIN_KEEP_FRESH_ROOT=1 keeps the root afterwards, for a look inside.
set -euo pipefail

# The releases a fresh machine may have, oldest first, and the number Debian gives each.
releases=(bookworm trixie)
declare -A release_number=([bookworm]=12 [trixie]=13)

chosen=() builds=()
for arg in "$@"; do
    case "$arg" in
    linux | platforms | arm64 | windows | web | sanitize | package | all) builds+=("$arg") ;;
    *)
        if [ -n "${release_number[$arg]:-}" ]; then
            chosen=("$arg")
        else
            echo "scripts/test fresh: '$arg' is neither a Debian release this project runs on" \
                "(${releases[*]}) nor a build (linux, platforms, arm64, windows, web, sanitize, package, all)" >&2
            exit 2
        fi
        ;;
    esac
done

# No release named: each in turn, the newer one run even when the older one failed.
if [ ${#chosen[@]} -eq 0 ]; then
    failed=()
    for release in "${releases[@]}"; do
        bash "$0" "$release" "${builds[@]}" || failed+=("$release")
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "fresh machines: FAILED on ${failed[*]}"
        exit 1
    fi
    echo "fresh machines: passed on ${releases[*]}"
    exit 0
fi
release=${chosen[0]}
what=${builds[*]:-linux}
debian="Debian ${release_number[$release]}"

top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "Bootstrapping a root and entering it needs root: asking sudo."
    exec sudo SPIN_KEEP_FRESH_ROOT="${SPIN_KEEP_FRESH_ROOT:-}" bash "$0" "$release" "${builds[@]}"
fi
cd "$top"
. scripts/lib.sh

commit=$(git rev-parse HEAD)
cache=/var/cache/spinning-square/fresh-machine/$release
user=newcomer
home=/home/$user
clone=$home/spinning-square
results=$top/build/fresh/$release
mkdir -p "$results" "$cache/debootstrap" "$cache/apt-archives/partial"
: >"$results/summary.txt"
rm -rf "$results/logs" "$results/dist"

work=
inside=
timings=()

# What is mounted at or under this folder, deepest first.
mounted_under() {
    awk -v w="$1/" 'index($2 "/", w) == 1 { print $2 }' /proc/self/mounts | sort -r
}

finish() {
    local status=$?
    set +e
    trap - EXIT INT TERM
    if [ -n "$inside" ] && kill -0 "$inside" 2>/dev/null; then
        echo "ending everything still running in the root …"
        kill -KILL "$inside" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    if [ -n "$work" ]; then
        # The namespaces hold the root's mounts; nothing of it may be left mounted out here.
        local mounted
        mounted=$(mounted_under "$work")
        if [ -n "$mounted" ]; then
            echo "unmounting what is left under $work …"
            printf '%s\n' "$mounted" | xargs -r -n 1 umount -l
        fi
        local left=()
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
            rm -rf "$results/logs"
            cp -r "$work/root$clone/build/logs" "$results/logs"
        fi
        # The releases built there, for a newer release's root to install.
        if [ -d "$work/root$clone/build/dist" ]; then
            cp -r "$work/root$clone/build/dist" "$results/dist"
            echo "$commit" >"$results/dist/commit"
        fi
        if [ -n "${SPIN_KEEP_FRESH_ROOT:-}" ]; then
            echo "kept the root at $work/root"
        elif [ -z "$(mounted_under "$work")" ]; then
            rm -rf "$work"
        else
            echo "something is still mounted under $work: not deleting it" >&2
        fi
    fi
    if [ ${#timings[@]} -gt 0 ]; then
        echo
        echo "fresh $debian ($release) root, scripts/test $what, commit ${commit:0:12}:"
        printf '  %s\n' "${timings[@]}" | tee -a "$results/summary.txt"
        if [ -f "$results/logs/test-output.txt" ]; then
            sed 's/^[0-9:]* //' "$results/logs/test-output.txt" |
                grep -E 'tests passed|tests failed|Total Test time|^(ℹ|#) (tests|pass|fail) ' |
                sed 's/^/  /' | tee -a "$results/summary.txt"
        fi
        echo "  logs: $results"
    fi
    [ "$status" -eq 0 ] && echo "fresh machine: passed" || echo "fresh machine: FAILED ($status)"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a step and notes how long it took.
timed() {
    local name=$1 start=$SECONDS status=0
    shift
    step "== $name"
    "$@" || status=$?
    timings+=("$(printf '%-58s %5d s%s' "$name" $((SECONDS - start)) \
        "$([ "$status" -eq 0 ] || echo ", FAILED ($status)")")")
    return "$status"
}

# The Debian archive this machine's apt uses, as "URI suite component" lines for the release
# wanted: the suites of this machine's own release (bookworm, bookworm-updates,
# bookworm-security, ...) renamed to it. Debian's own mirrors if no such indexes are there.
debian_archive() {
    local own
    own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    { [ -n "$own" ] && host_debian_archive |
        awk -v own="$own" -v wanted="$release" '
            $2 == own || index($2, own "-") == 1 { sub("^" own, wanted, $2); print; found = 1 }
            END { exit !found }'; } ||
        printf '%s\n' "http://deb.debian.org/debian/ $release main" \
            "http://deb.debian.org/debian/ $release-updates main" \
            "http://deb.debian.org/debian-security/ $release-security main"
}

bootstrap() {
    need_packages debootstrap
    work=$(mktemp -d /var/tmp/spinning-square-fresh.XXXXXX)
    local mirror
    mirror=$(debian_archive | awk -v wanted="$release" '$2 == wanted { print $1; exit }')
    step "debootstrap --variant=minbase $release $work/root $mirror"
    quietly fresh-bootstrap debootstrap --variant=minbase --cache-dir="$cache/debootstrap" \
        "$release" "$work/root" "$mirror"
}

# Only what a fresh machine on this network would have: its archive, name service, trusted
# certificates and proxy settings.
configure() {
    local root=$work/root
    debian_archive | awk '{ s[$1 " " $2] = s[$1 " " $2] " " $3 }
        END { for (k in s) print "deb " k s[k] }' | sort >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
        "$(hostname)" >"$root/etc/hosts"
    hostname >"$root/etc/hostname"
    # Certificates this machine trusts beyond Debian's own (installed with ca-certificates).
    if [ -d /usr/local/share/ca-certificates ]; then
        mkdir -p "$root/usr/local/share/ca-certificates"
        cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    fi
    apt-config dump | grep -iE '^Acquire::[a-z]+::Proxy' >"$root/etc/apt/apt.conf.d/80proxy" ||
        rm -f "$root/etc/apt/apt.conf.d/80proxy"
    local npmrc
    for npmrc in /etc/npmrc /usr/etc/npmrc; do
        if [ -f "$npmrc" ]; then
            mkdir -p "$root$(dirname "$npmrc")"
            grep -E '^\s*(registry|proxy|https-proxy|noproxy|cafile|strict-ssl)\s*=' "$npmrc" \
                >"$root$npmrc" || rm -f "$root$npmrc"
        fi
    done
    git -C "$top" bundle create "$root/tmp/spinning-square.bundle" HEAD 2>/dev/null
}

# Runs the rest of the script's argument, as root, inside the root's own namespaces.
inside_root() {
    local root=$work/root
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

# The packages a newcomer adds first, and the newcomer: a user who may use sudo.
prepare_machine() {
    inside_root bash -c "
        set -euo pipefail
        apt-get update >>/tmp/setup.log 2>&1
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            git ca-certificates sudo >>/tmp/setup.log 2>&1 || { tail -n 40 /tmp/setup.log; exit 1; }
        useradd --create-home --shell /bin/bash --groups sudo $user
        echo '$user ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/$user
        chmod 0440 /etc/sudoers.d/$user"
}

# A command as the newcomer, in a login shell of theirs: their environment, no DISPLAY.
as_newcomer() {
    inside_root runuser --login "$user" \
        --whitelist-environment=http_proxy,https_proxy,no_proxy,HTTP_PROXY,HTTPS_PROXY,NO_PROXY \
        --command "$1"
}

# On a release newer than the oldest, with the releases: the oldest release's Debian package of
# this commit, built by its own fresh root (that run comes first when no release is named).
oldest=${releases[0]} older_deb=
if [ "$release" != "$oldest" ] && printf '%s\n' "${builds[@]}" | grep -qxE 'package|all'; then
    older_dist=$top/build/fresh/$oldest/dist
    if [ "$(cat "$older_dist/commit" 2>/dev/null)" = "$commit" ]; then
        older_deb=$(find "$older_dist" -name 'spinning-square_*_amd64.deb' | head -n 1)
    fi
    [ -n "$older_deb" ] || timings+=("$(printf '%-58s %s' \
        "Debian ${release_number[$oldest]}'s package on $debian" \
        "skipped: no package of this commit in $older_dist (scripts/test fresh $what builds it first)")")
fi
older="Debian ${release_number[$oldest]}'s package"

# The older release's package on this fresh machine, before anything else is installed: apt
# brings what it depends on from this release's archive, every library it needs is found, and
# purging it with what came along leaves the machine as it was.
install_older_package() {
    cp "$older_deb" "$work/root/tmp/"
    inside_root bash -c '
        set -euo pipefail
        installed() { dpkg-query -W -f "\${Package}:\${Architecture}\n" | sort; }
        installed >/tmp/before.txt
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/$1" \
            >>/tmp/older-package.log 2>&1 || { tail -n 40 /tmp/older-package.log; exit 1; }
        echo "installed, with $(comm -13 /tmp/before.txt <(installed) | grep -vc "^spinning-square:")" \
            "packages it depends on from this release: Depends: $(dpkg-query -W -f "\${Depends}" spinning-square)"
        if ldd /usr/bin/spinning-square | grep "not found"; then exit 1; fi
        echo "every library /usr/bin/spinning-square needs is found here"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y --autoremove spinning-square \
            >>/tmp/older-package.log 2>&1 || { tail -n 40 /tmp/older-package.log; exit 1; }
        if ! diff /tmp/before.txt <(installed); then
            echo "purged, but the packages installed are not those of before"
            exit 1
        fi
        echo "purged with everything that came along: the machine is as it was"' \
        install-older-package "$(basename "$older_deb")"
}

timed "bootstrap a minimal $debian root ($release)" bootstrap
timed "configure it as a machine on this network" configure
timed "install git, ca-certificates and sudo; add a user" prepare_machine
[ -z "$older_deb" ] || timed "$older on this fresh machine: install, then purge" install_older_package
timed "clone commit ${commit:0:12} to $clone" \
    as_newcomer "git -c advice.detachedHead=false -c init.defaultBranch=main clone --quiet /tmp/spinning-square.bundle $clone &&
        git -C $clone -c advice.detachedHead=false checkout --quiet $commit && git -C $clone log -1 --format='%h %s'"

suite=
[ "$what" = linux ] || suite=" $what"
timed "scripts/run (no DISPLAY), as $user" as_newcomer "cd $clone && scripts/run"
# The test output is kept with the logs, for the summary, each line with the time it came.
timed "scripts/test$suite, as $user" as_newcomer "cd $clone && mkdir -p build/logs &&
    scripts/test$suite 2>&1 | while IFS= read -r line; do printf '%(%T)T %s\\n' -1 \"\$line\"; done |
    tee build/logs/test-output.txt; exit \${PIPESTATUS[0]}"
[ -z "$older_deb" ] ||
    timed "$older as $user gets it: install, run, read, purge" \
        as_newcomer "cd $clone && tests/package/check-deb /tmp/$(basename "$older_deb")"
