# SPDX-License-Identifier: MIT
# The commands' usage, quiet output (one line per step on the terminal, each command's own
# output in a log) and timed steps that stop at their first error.
# shellcheck shell=bash

# Every script runs under set -euo pipefail; command substitutions stop at their first error too.
shopt -s inherit_errexit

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
# shellcheck disable=SC2034 # used by archive.sh and the platforms' steps
as_root=()
# shellcheck disable=SC2034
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

# Output back to the terminal, once the step's log has all of it. A log that could not be
# written whole (tee failed: a full disk, a folder gone) fails the step: its output is not all
# kept where the summary says it is.
end_step_log() {
    [ -n "$step_tee" ] || return 0
    exec >&"$terminal_out" 2>&"$terminal_err" {terminal_out}>&- {terminal_err}>&-
    local tee=$step_tee status=0
    step_tee=
    wait "$tee" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "the step's log $step_log could not be written whole (tee: status $status)" >&2
        return 1
    fi
}

# The steps' times, a line each, and the step that did not end, if one did not: call it from the
# EXIT trap with the script's status.
report_steps() {
    local status=$1
    end_step_log || true
    if [ -n "$current_step" ]; then
        timings+=("$(printf '%-64s %5d s, FAILED (status %d)' "$current_step" \
            $((SECONDS - step_started)) "$status")")
    fi
    [ ${#timings[@]} -eq 0 ] || printf '  %s\n' "${timings[@]}"
    if [ -n "$current_step" ]; then
        printf 'failed in step "%s" (status %d); its log: %s\n' "$current_step" "$status" "$step_log"
    fi
}
