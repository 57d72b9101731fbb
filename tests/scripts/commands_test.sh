#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# commands_test.sh SOURCE_TREE
#
# Every command in scripts/ answers --help with its usage and status 0, and refuses an argument it
# does not take with what is wrong, its usage and status 2, before it installs, builds or runs
# anything: stand-ins for the tools the commands run (apt, dpkg, CMake, Node.js, sudo,
# debootstrap) say so if one is called. CMake's one call allowed is the platforms' registry read
# (cmake -P platforms/registry.cmake), which every command makes first; it goes to the real one.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh
mkdir -p "$work/bin"
for tool in apt-get apt-cache dpkg dpkg-query cmake ctest ninja node npm sudo debootstrap; do
    printf '#!/bin/sh\necho "%s was called: $*" >>"%s/calls"\nexit 1\n' "$tool" "$work" \
        >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<STANDIN
#!/bin/sh
case "\$*" in
*" -P $PWD/platforms/registry.cmake") exec "$cmake" "\$@" ;;
esac
echo "cmake was called: \$*" >>"$work/calls"
exit 1
STANDIN

# Runs a command with the stand-ins first on PATH; keeps its output and status.
run() {
    : >"$work/calls"
    PATH=$work/bin:$PATH LOG_DIR=$work/logs "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# Every command answers --help.
for command in scripts/run scripts/check scripts/serve-web scripts/soak scripts/bench \
    scripts/package scripts/test "scripts/test fresh"; do
    # shellcheck disable=SC2086
    run $command --help
    if [ "$status" -ne 0 ] || ! grep -q "^usage: $command" "$work/out" || [ -s "$work/calls" ]; then
        cat "$work/err" "$work/calls" >>"$work/out"
        failed "$command --help: status $status, expected 0 and its usage, nothing run" "$work/out"
    else
        passed "$command --help: $(head -n 1 "$work/out")"
    fi
done

# And refuses a bad argument: the command, then what it is given.
while IFS='|' read -r command bad; do
    # shellcheck disable=SC2086
    run $command $bad
    if [ "$status" -ne 2 ] || ! grep -q "^usage: $command" "$work/err" || [ -s "$work/calls" ]; then
        cat "$work/calls" >>"$work/err"
        failed "$command $bad: status $status, expected 2 with its usage, nothing run" "$work/err"
    else
        passed "$command $bad: refused: $(head -n 1 "$work/err")"
    fi
done <<'COMMANDS'
scripts/run|now
scripts/check|--fast
scripts/serve-web|http
scripts/serve-web|70000
scripts/serve-web|8080 8081
scripts/soak|ten
scripts/soak|0
scripts/bench|--fast
scripts/bench|--program
scripts/bench|web --rounds=0
scripts/bench|web --engine=Lynx
scripts/package|amd64
scripts/test|nothing
scripts/test|all -all
scripts/test fresh|sarge
COMMANDS
finish
