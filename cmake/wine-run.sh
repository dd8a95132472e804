#!/bin/sh
# Runs a test program under Wine; the arguments are the Wine command line.
# Under load Wine sometimes fails to start the program at all and prints
# only its own launch error ("ShellExecuteEx failed", "wine client error").
# Such a launch, and only that, is tried again, up to three times in all.
# The program's output is held until it ends, so that the text of a failed
# launch never reaches the test (nor a word of the retry: tests compare
# every byte of stderr).
out=$(mktemp) && err=$(mktemp) || exit 125
trap 'rm -f "$out" "$err"' EXIT
trap 'exit 129' HUP INT TERM
launch_error='ShellExecuteEx failed|Application could not be started|wine client error|recvmsg: Connection reset by peer'
try=1
while :; do
  "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne 0 ] && [ "$try" -lt 3 ] &&
    grep -Eq "$launch_error" "$out" "$err" &&
    ! grep -Evq "^[[:space:]]*\$|$launch_error" "$out" "$err"; then
    try=$((try + 1))
    sleep 1
    continue
  fi
  cat "$out" || exit 125
  cat "$err" >&2
  exit "$status"
done
