#!/usr/bin/env bash
# Runs one QtTest program of the Windows build under Wine for CTest (it is the
# crossing emulator), and reports as the test program does.
#
# A Windows program's QtTest output to a pipe is lost under Wine, so the
# program writes its log to a file, which is printed. A program must also end
# by itself: one that has not exited 10 seconds after its last test has a
# fault of its own (a thread that did not end cleanly holds the process), and
# fails, whatever its totals say.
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
    if [ $(( $(date +%s) - finished_since )) -ge 10 ]; then
      kill "$pid" 2>/dev/null
      iconv -f CP932 -t UTF-8 "$log" 2>/dev/null || cat "$log"
      echo "FAIL: the program did not end by itself within 10 s of its last test"
      exit 1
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
