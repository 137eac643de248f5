#!/usr/bin/env bash
# Whether the run window that opens after the Windows folder picker closes
# has the keyboard, under Wine: zelm.exe is started afresh for each trial in
# an X server of its own with openbox, the keyboard goes to a panel's
# フォルダーを選ぶ (Tab from 操作方法), Enter opens the picker, a folder is typed
# into it and Enter closes it (or, with MODE "mouse", a click on its 開く
# button, as most users close it); then Enter is pressed again without
# activating any window. The run beginning (an an or fu file) says the run
# window had the keyboard; the picker opening again says the main window had it.
#   bash tools/picker_keyboard_trials.sh CACHE PREFIX ZELM.EXE [TRIALS] [MODE]
# CACHE and PREFIX as for scripts/windows/wine-env.sh (its Wine prefix is
# used and its wineserver ended first); TRIALS per direction (default 3).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/windows/wine-env.sh" "$1" "$2"
exe=$(realpath "$3")
trials=${4:-3}
mode=${5:-keyboard}  # how the picker is closed: keyboard (Enter) or mouse (開く)
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM
source "$repo/tests/desktop/x_session.sh"
start_xvfb || { echo "Xvfb did not start"; exit 1; }
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
# The wineserver draws on the display it started with (scripts/windows/desktop-test.sh).
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null

mkdir -p "$work/run/data" "$work/run/conf"
cp -r "$repo/dist/conf/." "$work/run/conf/"
printf '20231105141559' > "$work/run/conf/tt.hed"
printf 'こんにちは' > "$work/run/data/a.txt"
folder="Z:${work//\//\\}\\run\\data"
outputs() { ls "$work/run/data" | grep -c "^$1_"; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1; }
run_window_had_it=0
for direction in 暗号化:3:an 復号化:4:fu; do
  IFS=: read -r title tabs prefix <<<"$direction"
  for trial in $(seq "$trials"); do
    (cd "$work/run" && exec wine "$exe") >/dev/null 2>&1 &
    zelm=$!
    for _ in $(seq 400); do [ -n "$(visible '^zelm$')" ] && break; sleep 0.1; done
    sleep 2
    main=
    for id in $(xdotool search --onlyvisible --name '^zelm$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      [ "$WIDTH" -ge 600 ] && main=$id   # the main window, not a passing one of Wine's
    done
    xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.5
    xdotool key --delay 100 $(printf 'Tab %.0s' $(seq "$tabs")) Return
    for _ in $(seq 100); do [ -n "$(visible '^フォルダーの選択$')" ] && break; sleep 0.1; done
    if [ -z "$(visible '^フォルダーの選択$')" ]; then
      echo "$title $trial: the picker did not open"
    else
      sleep 1
      xdotool type --delay 20 "$folder"
      if [ "$mode" = mouse ]; then
        # 開く, near the picker's lower right corner (Xvfb's 96 DPI).
        eval "$(xdotool getwindowgeometry --shell "$(visible '^フォルダーの選択$')")"
        sleep 0.5; xdotool mousemove $((X + WIDTH - 115)) $((Y + HEIGHT - 43)) click 1
      else
        xdotool key Return
      fi
      for _ in $(seq 100); do [ -n "$(visible "^$title\$")" ] && break; sleep 0.1; done
      sleep 1.5
      before=$(outputs "$prefix")
      xdotool key Return
      outcome="Enter went nowhere"
      for _ in $(seq 30); do
        if [ "$(outputs "$prefix")" -gt "$before" ]; then
          outcome="the run window had the keyboard"; run_window_had_it=$((run_window_had_it + 1)); break
        fi
        [ -n "$(visible '^フォルダーの選択$')" ] && { outcome="the main window had the keyboard (Enter opened the picker)"; break; }
        sleep 0.1
      done
      echo "$title $trial: $outcome"
    fi
    kill "$zelm" 2>/dev/null; wait "$zelm" 2>/dev/null
    sleep 1
  done
done
echo "the run window had the keyboard in $run_window_had_it of $((2 * trials)) trials (picker closed by $mode)"
wineserver -k 2>/dev/null
