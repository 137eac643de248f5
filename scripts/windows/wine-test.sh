#!/usr/bin/env bash
# Runs one QtTest program of the Windows build under Wine for CTest (it is the
# crossing emulator), and reports as the test program does.
#
# Two things of Wine's are handled here. A Windows program's QtTest output to
# a pipe is lost, so the program writes its log to a file, which is printed.
# And a test program that ran worker threads sometimes does not end after its
# last test has finished (Wine's process exit waits for ever; natively the
# same programs end at once): once the log says that testing has finished,
# the program gets a few seconds to end and is then ended, and the result is
# read from the log's totals.
set -u
program=$1
shift
log=$(mktemp --suffix=.txt)
trap 'rm -f "$log"' EXIT

wine "$program" "$@" -o "$log,txt" >/dev/null 2>&1 &
pid=$!
finished_since=""
while kill -0 "$pid" 2>/dev/null; do
  if grep -q '^\*\*\*\*\*\*\*\*\* Finished testing' "$log" 2>/dev/null; then
    [ -n "$finished_since" ] || finished_since=$(date +%s)
    if [ $(( $(date +%s) - finished_since )) -ge 5 ]; then
      kill "$pid" 2>/dev/null
      echo "(the program did not end by itself after its last test under Wine; ended)"
      break
    fi
  fi
  sleep 0.5
done
wait "$pid" 2>/dev/null
status=$?
iconv -f CP932 -t UTF-8 "$log" 2>/dev/null || cat "$log"
totals=$(grep -a '^Totals:' "$log" | tail -n 1)
[ -n "$totals" ] || exit "$status"
case "$totals" in
  *", 0 failed,"*) exit 0 ;;
  *) exit 1 ;;
esac
