#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# steps_test.sh SOURCE_TREE
#
# The scripts' timed steps (scripts/lib.sh: timed, report_steps): a step that fails half way
# stops the run there, whatever kind of command failed, and the summary names that step and its
# log, which holds what the step printed up to the failure; a step that ends is timed and logged;
# a step whose log cannot be written fails.
# Their quiet commands (quietly): a program's failure is given back with the end of its log; a
# shell function, which would run there with errexit off, is refused and not run.
set -uo pipefail
cd "$1" || exit 2
. tests/support/checks.sh

# Runs a script of steps (sourcing lib.sh, with its logs in a folder of the case's own) and keeps
# what it printed and its status.
run_steps() {
    local name=$1 body=$2
    mkdir -p "$work/$name"
    cat >"$work/$name/steps.sh" <<SCRIPT
set -euo pipefail
. scripts/lib.sh
LOG_DIR=$work/$name/logs
trap 'report_steps \$?' EXIT
$body
SCRIPT
    bash "$work/$name/steps.sh" >"$work/$name/out" 2>&1
    echo $? >"$work/$name/status"
}

# CASE NAME, then what fails half way through the second of three steps.
stops_half_way() {
    local name=$1 failing=$2
    run_steps "$name" "
first() { echo 'the first step ran'; }
second() { echo 'before the failure'; $failing; touch $work/$name/after; }
timed 'a first step' first
timed 'a step that fails half way' second
timed 'a step after it' touch $work/$name/third"
    local out=$work/$name/out log
    log=$(sed -n 's/^failed in step "a step that fails half way" (status [0-9]*); its log: //p' "$out")
    if [ "$(cat "$work/$name/status")" -eq 0 ]; then
        failed "$name: the run succeeded" "$out"
    elif [ -e "$work/$name/after" ] || [ -e "$work/$name/third" ]; then
        failed "$name: it went on after the failure" "$out"
    elif [ -z "$log" ] || ! grep -q 'a step that fails half way .*FAILED' "$out"; then
        failed "$name: the summary does not name the step that failed and its log" "$out"
    elif ! grep -qx 'before the failure' "$log" || grep -q 'the first step ran' "$log"; then
        failed "$name: $log is not the failed step's own output" "$out"
    else
        echo "ok      $name: stopped in the step, named with its log $(basename "$log")"
    fi
}

stops_half_way a-failing-command false
# The failing code as the step's own text, expanded there, not here.
# shellcheck disable=SC2016
stops_half_way a-failing-assignment 'local x; x=$(false)'
# shellcheck disable=SC2016
stops_half_way a-failure-inside-a-command-substitution 'local x; x=$(false; echo "went on")'
stops_half_way a-failing-function-the-step-calls 'helper() { false; echo "went on"; }; helper'
stops_half_way a-missing-folder 'cd /no/such/folder'

run_steps passes "
timed 'a step that ends' echo 'its output'
timed 'another' true"
if [ "$(cat "$work/passes/status")" -ne 0 ] || grep -q FAILED "$work/passes/out" ||
    ! grep -qE '^  a step that ends +[0-9]+ s$' "$work/passes/out" ||
    ! grep -qx 'its output' "$work"/passes/logs/steps/01-*.log; then
    failed "steps that end: not each timed and logged" "$work/passes/out"
else
    echo "ok      steps that end: each timed, with its output in its own log"
fi

# A step whose log cannot be written (a folder stands where it would go): the step fails, saying
# so, and the steps after it do not run.
mkdir -p "$work/unlogged/logs/steps/01-a-step-with-nowhere-to-log.log"
run_steps unlogged "
timed 'a step with nowhere to log' echo 'its output'
timed 'a step after it' touch $work/unlogged/after"
if [ "$(cat "$work/unlogged/status")" -eq 0 ] || [ -e "$work/unlogged/after" ]; then
    failed "a step whose log cannot be written: the run went on" "$work/unlogged/out"
elif ! grep -q "^the step's log .*01-a-step-with-nowhere-to-log.log could not be written whole" \
    "$work/unlogged/out" || ! grep -q 'a step with nowhere to log .*FAILED' "$work/unlogged/out"; then
    failed "a step whose log cannot be written: not said, or the step not named" "$work/unlogged/out"
else
    passed "a step whose log cannot be written: it fails, saying so, and the run stops"
fi

# A case of quietly: what the script printed, and its status.
run_steps quietly-function "
helper() { false; touch $work/quietly-function/went-on; }
quietly a-log helper"
if [ "$(cat "$work/quietly-function/status")" -eq 0 ] || [ -e "$work/quietly-function/went-on" ]; then
    failed "a shell function given to quietly: it ran on past its failure" "$work/quietly-function/out"
elif ! grep -q 'quietly runs programs only, and helper is a shell function' "$work/quietly-function/out"; then
    failed "a shell function given to quietly: refused, but not saying so" "$work/quietly-function/out"
else
    passed "a shell function given to quietly: refused, and not run"
fi

run_steps quietly-program "
quietly a-log sh -c 'echo its last words; exit 3'"
if [ "$(cat "$work/quietly-program/status")" -ne 3 ] ||
    ! grep -q '^failed (status 3): sh -c' "$work/quietly-program/out" ||
    ! grep -qx 'its last words' "$work/quietly-program/out"; then
    failed "a program that fails under quietly: not its status, or not its log's end" \
        "$work/quietly-program/out"
else
    passed "a program that fails under quietly: its status 3, and the end of its log shown"
fi

finish
