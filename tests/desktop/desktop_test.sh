#!/usr/bin/env bash
# Drives the real zelm as a user does: an X server (Xvfb) with a window
# manager (openbox), the pointer moved at a human's pace by xdotool, and a
# drag started by another program (drag_source, a stand-in for a file
# manager). Checks what in-process tests cannot see: a drag that enters over
# the grey space reaches a panel, a drop just inside the 復号化 band opens a
# decryption, the exit question comes out on top of a run window, Enter
# works on the screens, the program ends after はい, and a run window stays
# usable while the folder chooser (on Windows the platform's picker) is open,
# and a folder as offices have them (a long path, hidden and owner files,
# planted notes, a file another program holds) is taken right, and a second
# zelm's run window does not stand over the first's, and a run stopped by its
# window's close box logs the files it did not reach, and the keyboard comes
# back to the button that opened a run however its window closed, and Enter
# on the quit question mid-run keeps the program while はい hides its windows
# at once (the figure is printed), and a viewer at scale 1.5 stays on the screen,
# and every 送る while a zelm runs goes to that one (one main window, the
# later start ends at once), and a key file that gives no key is told at
# start-up and replaced, both folder buttons working after.
#   bash tests/desktop/desktop_test.sh [build folder]     (default: build)
# ZELM_COMMAND runs another build of zelm in its place (the Windows one under
# Wine: scripts/windows/desktop-test.sh); the drag source stays the native one.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$repo/build}")
for tool in Xvfb openbox xdotool xprop xwininfo xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "desktop test: needs $tool"; exit 1; }
done

source "$repo/tests/desktop/x_session.sh"
failed=0
check() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failed=1; fi
}

# A first start on a new machine builds fontconfig's caches (every font file
# read, slow while another build loads the machine): built here, before any
# window is waited for.
fc_start=$(date +%s)
fc-cache >/dev/null 2>&1 || echo "  note: fc-cache failed; the first start builds the font caches itself"
echo "  note: fc-cache took $(( $(date +%s) - fc_start )) s"
# The windows need no D-Bus: a session bus of the caller's (or one started
# for the X display on first use) would let the first start wait for the
# accessibility bus. The accessibility test has a bus of its own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
start_xvfb || { echo "desktop test: Xvfb did not start"; exit 1; }
wait_for_x || exit 1
unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM WAYLAND_DISPLAY
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
# The window manager, waited for until it manages windows (start_openbox).
# Now and then openbox ends at once, unable to open a
# display that xprop has just reached ("Failed to open the display"): it is
# started again until it runs, and again before a step if it has ended, since
# without it no window gets the keyboard or a place in the stacking order.
start_wm() {
  local attempt
  for attempt in 1 2 3 4 5; do
    start_openbox && return 0
    kill -0 "$wm" 2>/dev/null && break   # running, but not set up within 60 s
    sleep 0.5   # it could not open the display yet: try again
  done
  echo "desktop test: openbox did not start:"; sed 's/^/    /' "$work/openbox.log" | tail -n 5
  exit 1
}
ensure_wm() {
  kill -0 "$wm" 2>/dev/null && return
  echo "  note: the window manager had ended; started again. It said:"
  sed 's/^/    /' "$work/openbox.log" | tail -n 5
  start_wm
  sleep 0.5
  # A new window manager frames the windows anew, and may move them.
  [ -n "${main:-}" ] && locate_main
}
# Where zelm's content is on the screen: its top-left corner (cx, cy), below the menu bar.
locate_main() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  cx=$X
  cy=$((Y + HEIGHT - 450))
}
start_wm

# A window of the given title (a regular expression), waited for (in tenths
# of a second: 10 s unless told).
window_named() {
  local id
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# The pointer glides from where it is to x y, as a hand moves it.
glide() {
  local x0 y0 x=$1 y=$2 steps=${3:-25}
  eval "$(xdotool getmouselocation --shell)"
  x0=$X; y0=$Y
  for i in $(seq 1 "$steps"); do
    xdotool mousemove $((x0 + (x - x0) * i / steps)) $((y0 + (y - y0) * i / steps))
    sleep 0.02
  done
}
# Drags the given paths from the drag source to x y, entering zelm's window
# over the grey space at its left edge first.
drag_to() {
  local x=$1 y=$2; shift 2
  "$build/tests/drag_source" "$@" >/dev/null 2>&1 &
  local source_pid=$!
  local source; source=$(window_named '^drag source$') || { echo "  FAILED: no drag source window"; failed=1; return; }
  eval "$(xdotool getwindowgeometry --shell "$source")"
  glide $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 10
  xdotool mousedown 1
  sleep 0.2
  glide $((cx - 40)) $((y)) 20       # beside the window
  glide $((cx + 6)) $((y)) 10        # into it, over the grey space
  glide "$x" "$y" 25                  # across to the target
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
  kill "$source_pid" 2>/dev/null
}

mkdir -p "$work/run/data" "$work/run/one"
cp -r "$repo/dist/conf" "$work/run/conf"
printf '20231105141559' > "$work/run/conf/tt.hed"  # a key made before (the first start's notice: the accessibility test)
printf 'こんにちは' > "$work/run/data/a.txt"
printf 'x,y\r\n1,2\r\n' > "$work/run/data/b.csv"
read -r -a zelm_command <<< "${ZELM_COMMAND:-$build/src/zelm}"
(cd "$work/run" && exec "${zelm_command[@]}") >"$work/zelm.log" 2>&1 &
zelm=$!
pids+=($zelm)
# The first start may be slow (a loaded machine reads the libraries from
# disk): waited for as long as zelm is alive, up to ZELM_FIRST_START_LIMIT
# seconds (120: well past a slow start, well within CI's time), and given up
# at once when it ends. Given up while zelm runs, the report says where its
# windows are (mapped or not, managed or not), how the window manager is and
# where zelm's main thread waits.
first_start_limit=${ZELM_FIRST_START_LIMIT:-120}
first_start=$(date +%s)
main=
while :; do
  main=$(xdotool search --onlyvisible --name '^zelm$' 2>/dev/null | tail -n 1)
  [ -n "$main" ] && break
  waited=$(( $(date +%s) - first_start ))
  if ! kill -0 "$zelm" 2>/dev/null; then
    wait "$zelm"; status=$?
    echo "desktop test: zelm ended after $waited s with status $status before it opened its window; it said:"
    tail -n 20 "$work/zelm.log" | sed 's/^/    /'
    exit 1
  fi
  if [ "$waited" -ge "$first_start_limit" ]; then
    echo "desktop test: zelm is still running after $waited s without a window (ZELM_FIRST_START_LIMIT=$first_start_limit)"
    echo "  the machine's load: $(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null)"
    for task in /proc/"$zelm"/task/*; do  # where each of its threads waits (Linux)
      [ -r "$task/stat" ] && echo "  thread ${task##*/}: state $(awk '{ print $3 }' "$task/stat"), waiting in $(cat "$task/wchan" 2>/dev/null)"
    done
    echo "  what it runs: $(ps -o pid=,args= --ppid "$zelm" 2>/dev/null | tr '\n' ';')"
    echo "  it said:"; tail -n 20 "$work/zelm.log" | sed 's/^/    /'
    report_no_window "$zelm"
    exit 1
  fi
  sleep 0.2
done
[ "$(( $(date +%s) - first_start ))" -gt 10 ] && echo "  note: the first start took $(( $(date +%s) - first_start )) s"
sleep 0.5
locate_main
echo "zelm's content at $cx,$cy"

echo "1. A folder dragged from another program, entering over the grey space, dropped on 暗号化"
ensure_wm
drag_to $((cx + 100)) $((cy + 130)) "$work/run/data"
runwin=$(window_named '^暗号化$')
check "the encryption run window opened" test -n "$runwin"
if [ -n "$runwin" ]; then
  xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  xdotool key Return                  # 暗号化実行 has the focus
  for _ in $(seq 50); do [ "$(ls "$work/run/data" | grep -c '^an_')" -eq 2 ] && break; sleep 0.1; done
  check "Enter ran the encryption: two an files" test "$(ls "$work/run/data" | grep -c '^an_')" -eq 2
  sleep 1.5
  xdotool key Return                  # 終了 on the summary has the focus
  for _ in $(seq 30); do gone '^暗号化$' && break; sleep 0.1; done
  check "Enter on the summary closed the run window" gone '^暗号化$'
fi

echo "2. An an file dropped just inside the edge of the 復号化 band"
ensure_wm
an=$(ls "$work/run/data" | grep '^an_a_' | head -n 1)
cp "$work/run/data/$an" "$work/run/one/"
drag_to $((cx + 364)) $((cy + 150)) "$work/run/one/$an"
sleep 0.5
check "no encryption window" gone '^暗号化$'
decwin=$(window_named '^復号化$')
check "the decryption run window opened" test -n "$decwin"
if [ -n "$decwin" ]; then
  xdotool windowactivate --sync "$decwin" 2>/dev/null; sleep 0.3
  xdotool key Return
  for _ in $(seq 50); do ls "$work/run/one" | grep -q '^fu_' && break; sleep 0.1; done
  check "Enter ran the decryption: the text came back" test "$(cat "$work/run/one"/fu_* 2>/dev/null)" = 'こんにちは'
  sleep 1.5
  xdotool key Return
  for _ in $(seq 30); do gone '^復号化$' && break; sleep 0.1; done
  check "Enter on the summary closed the run window" gone '^復号化$'
fi

echo "3. The exit question while a run window is open"
ensure_wm
drag_to $((cx + 100)) $((cy + 130)) "$work/run/data"
window_named '^暗号化$' >/dev/null
glide $((cx + 625)) $((cy + 38)) 20     # 終了 of the main window
xdotool click 1
question=$(window_named '^確認$')
check "the question box opened" test -n "$question"
if [ -n "$question" ]; then
  sleep 0.5
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -n 1)
  check "the question box is the top window ($(printf '0x%x' "$question") vs ${top:-none}; openbox $(kill -0 "$wm" 2>/dev/null && echo running || echo gone))" test "$((question))" -eq "$((${top:-0}))"
  focus=$(xdotool getwindowfocus)
  check "the question box has the keyboard" test "$focus" -eq "$question"
  xdotool key Escape
  sleep 0.5
  check "Esc answered いいえ: zelm runs on" kill -0 "$zelm"
fi
xdotool windowactivate --sync "$(window_named '^暗号化$')" 2>/dev/null; xdotool key Return; sleep 0.3

echo "4. 終了 and はい end the program"
ensure_wm
glide $((cx + 625)) $((cy + 38)) 10
xdotool click 1
question=$(window_named '^確認$') && { sleep 0.3; xdotool key Return; }
for _ in $(seq 50); do kill -0 "$zelm" 2>/dev/null || break; sleep 0.1; done
check "zelm ended within 5 s of はい" bash -c "! kill -0 $zelm 2>/dev/null"

# The windows the window manager keeps, as decimal ids, sorted.
managed_windows() {
  xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*' | while read -r id; do echo $((id)); done | sort
}
export -f managed_windows

# A path as the program under test spells it.
# (Wine's drive Z: is the root; winepath cuts paths longer than 260 characters.)
native_path() {
  if [[ "${zelm_command[0]}" == wine ]]; then local p=${1//\//\\}; echo "Z:$p"; else echo "$1"; fi
}

echo "5. Started as Explorer's 送る menu starts it: --decrypt with an an file"
ensure_wm
(cd "$work/run" && exec "${zelm_command[@]}" --decrypt "$(native_path "$work/run/one/$an")") >/dev/null 2>&1 &
sent=$!
pids+=($sent)
opened=no
window_named '^zelm$' >/dev/null && window_named '^復号化$' >/dev/null && opened=yes
check "the main window and the decryption run window opened" test "$opened" = yes
check "no encryption run window" gone '^暗号化$'
end_zelm "$sent"

echo "6. The folder chooser open over the main window; a run window stays usable"
ensure_wm
(cd "$work/run" && exec "${zelm_command[@]}" --encrypt "$(native_path "$work/run/data")") >/dev/null 2>&1 &
sent=$!
pids+=($sent)
main=$(window_named '^zelm$')
runwin=$(window_named '^暗号化$')
if [ -n "$main" ] && [ -n "$runwin" ]; then
  before=$(managed_windows)
  locate_main
  xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3
  glide $((cx + 110)) $((cy + 180)) 15   # the encryption panel's folder button, beside the run window
  xdotool click 1
  chooser=
  for _ in $(seq 50); do
    chooser=$(comm -13 <(echo "$before") <(managed_windows) | head -n 1)
    [ -n "$chooser" ] && break
    sleep 0.1
  done
  check "the folder chooser opened" test -n "$chooser"
  if [[ "${zelm_command[0]}" == wine ]]; then
    check "it is the Windows folder picker ($(xdotool getwindowname "$chooser" 2>/dev/null))" \
      test "$(xdotool getwindowname "$chooser" 2>/dev/null)" = 'フォルダーの選択'
  fi
  count=$(ls "$work/run/data" | grep -c '^an_')
  xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  xdotool key Return                  # 暗号化実行 in the run window
  for _ in $(seq 50); do [ "$(ls "$work/run/data" | grep -c '^an_')" -gt "$count" ] && break; sleep 0.1; done
  check "the run window ran its encryption while the chooser was open" test "$(ls "$work/run/data" | grep -c '^an_')" -gt "$count"
  check "the chooser is still open" bash -c "managed_windows | grep -qx '$chooser'"
else
  check "zelm --encrypt opened its windows" false
fi
end_zelm "$sent"

echo "6b. --encrypt with a bare file name, started in the file's own folder (under Wine, on drive C:)"
ensure_wm
if [[ "${zelm_command[0]}" == wine ]]; then
  bare=$WINEPREFIX/drive_c/users/Public/zelm-bare; drive_root=$WINEPREFIX/drive_c
else
  bare=$work/run/bare; drive_root=/
fi
rm -rf "$bare"; mkdir -p "$bare"
cp -r "$work/run/conf" "$bare/conf"  # the working folder's conf, with the run's key
printf 'bare name' > "$bare/b.txt"
(cd "$bare" && exec "${zelm_command[@]}" --encrypt b.txt) >/dev/null 2>&1 &
sent=$!
pids+=($sent)
runwin=$(window_named '^暗号化$')
if [ -n "$runwin" ]; then
  xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  xdotool key Return                  # 暗号化実行
  for _ in $(seq 50); do ls "$bare" | grep -q '^an_b_' && break; sleep 0.1; done
  check "the an file was written beside b.txt" bash -c "ls '$bare' | grep -q '^an_b_'"
  check "nothing of the run at the drive's root" \
    test -z "$(find "$drive_root" -maxdepth 1 \( -name '.zelm-*' -o -name 'an_b_*' -o -name 'ge_b_*' \))"
else
  check "zelm --encrypt b.txt opened its run window" false
fi
end_zelm "$sent"
rm -rf "$bare"

echo "7. A folder as offices have them, sent with 送る: a long path, hidden and owner files, planted notes${ZELM_LOCKER:+, a file held by another program}"
ensure_wm
office=$work/run/$(printf '長%.0s' $(seq 1 80))/$(printf 'x%.0s' $(seq 1 100))/$(printf 'y%.0s' $(seq 1 60))
mkdir -p "$office"
printf 'テキスト' > "$office/a.txt"
printf 'a,b\r\n' > "$office/表.csv"
printf 'owner' > "$office/~\$文書.docx"
printf 'hidden' > "$office/.hid.txt"
touch "$work/run/victim.txt"
printf '..\\..\\..\\victim.txt' > "$office/.zelm-aaa.tmp.name"
printf '../../../victim.txt' > "$office/.zelm-bbb.tmp.name"
touch -d '-10 minutes' "$office"/.zelm-*
expected=2
if [ -n "${ZELM_LOCKER:-}" ]; then
  read -r -a locker_command <<< "$ZELM_LOCKER"
  "${locker_command[@]}" "$(native_path "$office/表.csv")" 60 "$(native_path "$work/unlock")" > "$work/locker.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q locked "$work/locker.out" 2>/dev/null && break; sleep 0.1; done
  expected=1
fi
(cd "$work/run" && exec "${zelm_command[@]}" --encrypt "$(native_path "$office")") >/dev/null 2>&1 &
sent=$!
pids+=($sent)
runwin=$(window_named '^暗号化$')
check "the encryption run window opened for the long folder" test -n "$runwin"
if [ -n "$runwin" ]; then
  xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  xdotool key Return
  for _ in $(seq 80); do [ "$(ls "$office" | grep -c '^an_')" -ge "$expected" ] && break; sleep 0.1; done
  sleep 1
  check "its own files were encrypted: $expected an files (no owner or hidden file's, ${ZELM_LOCKER:+not the held file, }none in the working folder)" \
    test "$(ls "$office" | grep -c '^an_')" -eq "$expected" -a "$(ls "$work/run" | grep -c '^an_')" -eq 0
  check "the planted notes deleted nothing outside the folder" test -e "$work/run/victim.txt"
fi
touch "$work/unlock"
end_zelm "$sent"

if [[ "${zelm_command[0]}" != wine ]]; then
  # (Under Wine the usage is a message box; its text is checked in-process.)
  echo "8. The command line: --help, an unknown flag, a flag without paths"
  help=$("${zelm_command[@]}" --help 2>/dev/null); status=$?
  check "--help shows the usage and ends with 0" test "$status" -eq 0 -a -n "$(grep -F -- '--encrypt パス' <<< "$help")"
  said=$("${zelm_command[@]}" --frobnicate x 2>&1 >/dev/null); status=$?
  check "an unknown flag says so and ends with 2" test "$status" -eq 2 -a -n "$(grep -F '知らないオプションです: --frobnicate' <<< "$said")"
  said=$("${zelm_command[@]}" --encrypt 2>&1 >/dev/null); status=$?
  check "--encrypt without a path says so and ends with 2" test "$status" -eq 2 -a -n "$(grep -F -- '--encrypt のあとに' <<< "$said")"
fi

echo "9. Two zelm at once, each sent a folder with 送る: the second's run window is not over the first's"
ensure_wm
runwindows() { xdotool search --onlyvisible --name '^暗号化$' 2>/dev/null; }
(cd "$work/run" && exec "${zelm_command[@]}" --encrypt "$(native_path "$work/run/data")") >/dev/null 2>&1 &
first=$!
pids+=($first)
for _ in $(seq 400); do [ "$(runwindows | wc -l)" -ge 1 ] && break; sleep 0.1; done
(cd "$work/run" && exec "${zelm_command[@]}" --encrypt "$(native_path "$work/run/one")") >/dev/null 2>&1 &
second=$!
pids+=($second)
for _ in $(seq 400); do [ "$(runwindows | wc -l)" -ge 2 ] && break; sleep 0.1; done
sleep 1
# Looked up again now: Wine may have replaced a window while it was shown.
mapfile -t both < <(runwindows)
check "both run windows opened (${#both[@]})" test "${#both[@]}" -eq 2
if [ "${#both[@]}" -eq 2 ]; then
  first_at=$(xdotool getwindowgeometry "${both[0]}" 2>/dev/null | grep Position)
  second_at=$(xdotool getwindowgeometry "${both[1]}" 2>/dev/null | grep Position)
  check "they stand apart (${first_at#*: } and ${second_at#*: })" \
    test -n "$first_at" -a -n "$second_at" -a "$first_at" != "$second_at"
  # Esc on one's summary closes it, as its 終了 would.
  xdotool windowactivate --sync "${both[1]}" 2>/dev/null; sleep 0.3
  xdotool key Return
  sleep 2
  xdotool key Escape
  for _ in $(seq 30); do [ "$(runwindows | wc -l)" -eq 1 ] && break; sleep 0.1; done
  check "Esc on its summary closed it" test "$(runwindows | wc -l)" -eq 1
fi
end_zelm "$first" "$second"

echo "10. A run stopped by its window's close box records the files it did not reach"
ensure_wm
for _ in $(seq 50); do gone '^暗号化$' && break; sleep 0.1; done  # the windows of step 9
mkdir -p "$work/run/many"
python3 -c 'import sys
for i in range(200): open(f"{sys.argv[1]}/f{i:03d}.txt", "w").write("あ" * 8000)' "$work/run/many"
rm -f "$work/run/conf/result.hed"
# A run window still on the screen (Wine may be slow to end step 9's) is not this one.
earlier=$(xdotool search --onlyvisible --name '^暗号化$' 2>/dev/null)
new_run_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^暗号化$' 2>/dev/null); do
    grep -qx "$id" <<<"$earlier" || { echo "$id"; return 0; }
  done
  return 1
}
# On one core, below a busy loop there, so that the run lasts a few seconds.
(cd "$work/run" && exec taskset -c 0 nice -n 19 "${zelm_command[@]}" --encrypt "$(native_path "$work/run/many")") >/dev/null 2>&1 &
stopped=$!
pids+=($stopped)
run=
for _ in $(seq 400); do run=$(new_run_window) && break; sleep 0.1; done
if [ -n "$run" ]; then
  # Looked up again until it has the keyboard: Wine may replace a window while it is shown.
  for _ in $(seq 10); do
    sleep 0.5
    run=$(new_run_window) || continue
    xdotool windowactivate --sync "$run" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$run" ] && break
  done
  taskset -c 0 sh -c 'while :; do :; done' &
  busy=$!
  xdotool key Return  # 暗号化実行
  # Closed once the run has begun: its owner file or a first output is in the folder.
  began=no
  for _ in $(seq 300); do ls -A "$work/run/many" | grep -qv '^f[0-9]*\.txt$' && { began=yes; break; }; sleep 0.1; done
  check "Enter began the run" test "$began" = yes
  xdotool key alt+F4  # openbox's close, as the close box does
  kill "$busy"
  for _ in $(seq 100); do gone '^暗号化$' && [ -s "$work/run/conf/result.hed" ] && break; sleep 0.1; done
  written=$(ls "$work/run/many" | grep -c '^an_')
  # The log is in the platform's encoding: CP932 on Windows.
  if [[ "${zelm_command[0]}" == wine ]]; then log_encoding=CP932; else log_encoding=UTF-8; fi
  not_reached=$(iconv -f "$log_encoding" -t UTF-8 "$work/run/conf/result.hed" 2>/dev/null | grep -c '未処理(実行が中断されました)')
  check "the close box stopped the run ($written of 200 written)" test "$written" -lt 200
  check "its log has every file: $written done, ${not_reached:-0} 未処理(実行が中断されました)" \
    test "$((written + ${not_reached:-0}))" -eq 200 -a "${not_reached:-0}" -gt 0
else
  check "the run window opened" false
fi
end_zelm "$stopped"

echo "11. The keyboard back on the button that opened a run, however its window closed"
ensure_wm
(cd "$work/run" && exec "${zelm_command[@]}") >>"$work/zelm.log" 2>&1 &
keyed=$!
pids+=($keyed)
main=$(window_named '^zelm$' 400)
if [ -n "$main" ]; then
  sleep 0.5
  xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3
  xdotool key Tab Tab Tab   # 操作方法 → 元データファイルの作成 → 終了 → the encryption panel's フォルダーを選ぶ
  # Enter on the main window opens the chooser (the keyboard is on フォルダーを選ぶ), not the quit question.
  chooser_from_enter() {
    local before; before=$(managed_windows)
    xdotool key Return
    chooser=
    for _ in $(seq 50); do
      chooser=$(comm -13 <(echo "$before") <(managed_windows) | head -n 1)
      [ -n "$chooser" ] && break
      sleep 0.1
    done
    sleep 0.5
    test -n "$chooser" && gone '^確認$'
  }
  # The chooser answered, cancelled (Esc) or with a folder typed into it, in
  # the program's own spelling (the Windows picker refuses a path with "/"
  # in a message box of its own, and stays open); the run window comes up.
  answer_chooser() {
    if [ -n "${1:-}" ]; then xdotool type --delay 20 "$(native_path "$1")"; xdotool key Return; else xdotool key Escape; fi
    runwin=$(window_named '^暗号化$')
    check "the chooser ${1:+given the folder }${1:-cancelled}: the run window opened" test -n "$runwin"
    xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  }
  # Presses 暗号化実行 and waits (60 s at most) for the run's end: its
  # result log is written last, just before the summary.
  run_to_summary() {
    local before; before=$(stat -c %Y.%s "$work/run/conf/result.hed" 2>/dev/null)
    xdotool key Return
    for _ in $(seq 600); do
      [ "$(stat -c %Y.%s "$work/run/conf/result.hed" 2>/dev/null)" != "$before" ] && break
      sleep 0.1
    done
    sleep 1
  }
  closed_then_enter() {  # how the run window was closed
    for _ in $(seq 30); do gone '^暗号化$' && break; sleep 0.1; done
    xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3
    check "after $1, Enter opens the chooser again" chooser_from_enter
  }
  check "Enter on フォルダーを選ぶ opened the chooser" chooser_from_enter
  answer_chooser; xdotool key Return; closed_then_enter "Enter on the cancelled run's 終了"
  answer_chooser; xdotool key Escape; closed_then_enter "Esc on the cancelled run's screen"
  answer_chooser; xdotool key alt+F4; closed_then_enter "the close box of the cancelled run"
  answer_chooser "$work/run/data"; xdotool key Escape; closed_then_enter "Esc on the ready screen"
  answer_chooser "$work/run/data"; run_to_summary; xdotool key Return
  closed_then_enter "Enter on the summary"
  # The folder holds an files of step 1 (not encrypted again): the summary has エラー内容確認.
  answer_chooser "$work/run/data"; run_to_summary; xdotool key Tab Return
  if window_named '^実行結果$' >/dev/null; then
    sleep 0.5; xdotool key Escape; sleep 0.3
    for _ in $(seq 30); do gone '^実行結果$' && break; sleep 0.1; done
    closed_then_enter "エラー内容確認 and its viewer closed"
  else
    check "Tab and Enter on the summary pressed エラー内容確認" false
  fi
  answer_chooser
  xdotool key Return
else
  check "zelm opened its window" false
fi
end_zelm "$keyed"

echo "12. Quitting mid-run: Enter on the question keeps the run; after はい the windows go at once"
ensure_wm
mkdir -p "$work/run/slow"
python3 -c 'import sys
for i in range(200): open(f"{sys.argv[1]}/f{i:03d}.txt", "w").write("あ" * 8000)' "$work/run/slow"
rm -f "$work/run/conf/result.hed"
(cd "$work/run" && exec "${zelm_command[@]}" --encrypt "$(native_path "$work/run/slow")") >>"$work/zelm.log" 2>&1 &
quitting=$!
pids+=($quitting)
main=$(window_named '^zelm$' 400)
runwin=$(window_named '^暗号化$' 400)
if [ -n "$main" ] && [ -n "$runwin" ]; then
  sleep 0.5
  locate_main
  xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
  busy=()
  for _ in 1 2 3; do taskset -c 0 sh -c 'while :; do :; done' & busy+=($!); done
  # The run's threads (Qt's QThread: the run's own and its workers'), not the
  # GUI thread, go to that core below the busy loops as soon as they appear:
  # each file takes its time there, and the windows are as quick as ever.
  # (Linux threads; elsewhere the run goes at its own pace.)
  slow_down_the_run() {
    local task tid comm count=0
    local -A seen=()
    for _ in $(seq 400); do  # for two seconds, every 5 ms
      for task in /proc/"$quitting"/task/*; do
        tid=${task##*/}
        [ -n "${seen[$tid]:-}" ] && continue
        read -r comm < "$task/comm" 2>/dev/null || continue
        [ "$comm" = zelm ] && continue  # the GUI thread, or a thread not yet named
        seen[$tid]=1
        [ "$comm" = QThread ] || continue
        taskset -cp 0 "$tid" >/dev/null 2>&1 && renice -n 19 -p "$tid" >/dev/null 2>&1 && count=$((count + 1))
      done
      sleep 0.005
    done
    echo "  note: $count threads of the run slowed down"
    echo "$count" > "$work/slowed"
  }
  slow_down_the_run & slowing=$!
  xdotool key Return  # 暗号化実行
  wait "$slowing"
  # Where the run's threads cannot be found (Wine names its threads its own
  # way), the run may end before the question is asked: then it asks as
  # with no run going, and only the timing from はい is measured.
  mid_run=yes
  [ "$(cat "$work/slowed" 2>/dev/null)" -gt 0 ] 2>/dev/null || mid_run=no
  # How many windows of zelm the window manager shows (its list is read in one reply).
  shown_windows() {
    local id count=0
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
      xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $quitting\$" && count=$((count + 1))
    done
    echo "$count"
  }
  # In the background from now on: when the windows were gone and when zelm
  # ended, in milliseconds, written to $work/quit.times.
  watch_quit() {
    local start now hidden= ended=
    start=$(date +%s%N)
    for _ in $(seq 1500); do
      now=$(date +%s%N)
      if [ -z "$hidden" ] && [ "$(shown_windows)" -eq 0 ]; then hidden=$(( (now - start) / 1000000 )); fi
      kill -0 "$quitting" 2>/dev/null || { ended=$(( (now - start) / 1000000 )); break; }
      sleep 0.02
    done
    echo "${hidden:-?} ${ended:-?}" > "$work/quit.times"
  }
  glide $((cx + 625)) $((cy + 38)) 10   # 終了 of the main window
  xdotool click 1
  if window_named '^確認$' >/dev/null; then
    sleep 0.5
    watch_quit & watcher=$!
    if [ "$mid_run" = no ]; then
      echo "  note: the run could not be slowed here; Enter on the question is not tried mid-run"
      xdotool key Return   # no run going: the design's default, はい
    else
      xdotool key Return
      # Answered いいえ, the main window takes the next click at once: the question comes again.
      sleep 0.5
      xdotool click 1
    fi
    if [ "$mid_run" = no ]; then
      :
    elif window_named '^確認$' 30 >/dev/null; then
      kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
      check "Enter on the quit question answered いいえ: zelm and its run go on" kill -0 "$quitting"
      sleep 0.5
      xdotool key Tab   # from いいえ to はい
      watch_quit & watcher=$!
      xdotool key Return
    else
      check "Enter on the quit question answered いいえ: zelm and its run go on" false
    fi
    wait "$watcher"   # timed from はい, whichever key gave it
    read -r hidden ended < "$work/quit.times"
    echo "  figure: from はい mid-run, the windows were gone after ${hidden:-?} ms, zelm ended after ${ended:-?} ms"
    check "after はい the windows went within half a second" test "$hidden" != '?' -a "${hidden/\?/99999}" -lt 500
    check "zelm ended once its run had stopped" test "$ended" != '?'
    log_lines=$(grep -c '[^[:space:]]' "$work/run/conf/result.hed" 2>/dev/null)  # CR LF under Wine
    check "the stopped run's log names all 200 files ($((log_lines / 2)))" test "$((log_lines / 2))" -eq 200
  else
    check "the quit question opened" false
  fi
  kill "${busy[@]}" 2>/dev/null
else
  check "zelm --encrypt opened its windows" false
fi
end_zelm "$quitting"

echo "13. At scale 1.5 the manual's viewer (Enter on 操作方法, where the keyboard starts) stays on the screen"
ensure_wm
(cd "$work/run" && exec env QT_SCALE_FACTOR=1.5 "${zelm_command[@]}") >>"$work/zelm.log" 2>&1 &
scaled=$!
pids+=($scaled)
if main=$(window_named '^zelm$' 400); then
  sleep 0.5
  xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3
  xdotool key Return
  if viewer=$(window_named '^操作方法$'); then
    sleep 1
    # Where it is on the screen with its frame (the window manager's extents: left, right, top, bottom).
    info=$(xwininfo -id "$viewer")
    X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info"); Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    W=$(awk '/^ *Width:/ { print $NF }' <<<"$info"); H=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
    read -r fl fr ft fb < <(xprop -id "$viewer" _NET_FRAME_EXTENTS | grep -o '[0-9][0-9, ]*$' | tr -d ,)
    screen_w=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
    screen_h=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')
    check "the viewer (frame $((X - ${fl:-0})),$((Y - ${ft:-0})) to $((X + W + ${fr:-0})),$((Y + H + ${fb:-0}))) lies within the $screen_w x $screen_h screen" \
      test "$((X - ${fl:-0}))" -ge 0 -a "$((Y - ${ft:-0}))" -ge 0 -a "$((X + W + ${fr:-0}))" -le "$screen_w" -a "$((Y + H + ${fb:-0}))" -le "$screen_h"
  else
    check "Enter opened the manual's viewer" false
  fi
else
  check "zelm opened its window at scale 1.5" false
fi
end_zelm "$scaled"

echo "14. One zelm per working folder: each 送る goes to the zelm already running, which opens the run"
ensure_wm
for _ in $(seq 50); do gone '^暗号化$' && gone '^zelm$' && break; sleep 0.1; done  # the windows of step 13
mains() { xdotool search --onlyvisible --name '^zelm$' 2>/dev/null | wc -l; }
runwindows() { xdotool search --onlyvisible --name '^暗号化$' 2>/dev/null | wc -l; }
(cd "$work/run" && exec "${zelm_command[@]}") >>"$work/zelm.log" 2>&1 &
single=$!
pids+=($single)
if main=$(window_named '^zelm$' 400); then
  sleep 0.5
  # A later start, with the given arguments: it should end at once (within 10 s), with 0.
  later_start() {
    (cd "$work/run" && exec "${zelm_command[@]}" "$@") >>"$work/zelm.log" 2>&1 &
    local sent=$! ended=no
    pids+=($sent)
    for _ in $(seq 100); do kill -0 "$sent" 2>/dev/null || { ended=yes; break; }; sleep 0.1; done
    if [ "$ended" = yes ]; then wait "$sent"; echo "ended with $?"; else echo "still running"; kill "$sent"; fi
  }
  runs_opened() {  # how many run windows there are to be, within 10 s
    for _ in $(seq 100); do [ "$(runwindows)" -ge "$1" ] && break; sleep 0.1; done
    test "$(runwindows)" -ge "$1"
  }
  for round in 1 2; do
    said=$(later_start --encrypt "$(native_path "$work/run/data")")
    check "送る $round: the later start handed its folder over and ended ($said)" test "$said" = 'ended with 0'
    check "送る $round: the running zelm opened the run window ($(runwindows))" runs_opened "$round"
  done
  said=$(later_start --encrypt "$(native_path "$work/run/data")" "$(native_path "$work/run/one")")
  check "two folders in one 送る: handed over ($said)" test "$said" = 'ended with 0'
  check "two folders in one 送る: one run window for both, as a drop of both" runs_opened 3
  sleep 1
  check "exactly one run window for them ($(runwindows))" test "$(runwindows)" -eq 3
  # Started without paths (the start menu) while it runs: the running zelm comes to the front.
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^暗号化$' | head -n 1)" 2>/dev/null; sleep 0.3
  said=$(later_start)
  check "a start without paths ended at once ($said)" test "$said" = 'ended with 0'
  sleep 1
  check "one main window only ($(mains))" test "$(mains)" -eq 1
  if [[ "${zelm_command[0]}" == wine ]]; then
    # Wine keeps the window that has the keyboard unless the user acts.
    echo "  note: the main window's coming to the front is not checked under Wine"
  else
    check "the main window came to the front" test "$(xdotool getactivewindow 2>/dev/null)" = "$main"
  fi
else
  check "zelm opened its window" false
fi
end_zelm "$single"

echo "15. A key file that gives no key: a notice at start-up, and after OK both folder buttons open their run"
# Full-width digits saved as UTF-8, a letter among the digits, nothing at all.
for form in '２０２７０１０２００５６２２' '202701020O5622' ''; do
  ensure_wm
  keyed_folder=$work/key
  rm -rf "$keyed_folder"; mkdir -p "$keyed_folder"
  cp -r "$repo/dist/conf" "$keyed_folder/conf"
  printf '%s' "$form" > "$keyed_folder/conf/tt.hed"
  echo "  tt.hed holding '$form'"
  (cd "$keyed_folder" && exec "${zelm_command[@]}") >>"$work/zelm.log" 2>&1 &
  broken=$!
  pids+=($broken)
  # The notice comes before the main window, titled zelm as that is; the
  # main window is told by its width (700, the content's).
  width_of() { xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^WIDTH=//p'; }
  first=$(window_named '^zelm$' 400)
  check "a notice titled zelm came first, not the main window ($(width_of "$first") wide)" \
    test -n "$first" -a "$(width_of "$first")" != 700
  if [ -n "$first" ] && [ "$(width_of "$first")" != 700 ]; then
    sleep 0.5
    xdotool windowactivate --sync "$first" 2>/dev/null; sleep 0.3
    xdotool key Return   # OK
  fi
  main=
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^zelm$' 2>/dev/null); do
      [ "$(width_of "$id")" = 700 ] && main=$id
    done
    [ -n "$main" ] && break
    sleep 0.1
  done
  if [ -n "$main" ]; then
    sleep 0.5
    locate_main
    # Each panel's フォルダーを選ぶ opens the chooser; cancelled, the run window says so.
    for panel in 暗号化 復号化; do
      if [ "$panel" = 暗号化 ]; then x=$((cx + 110)); else x=$((cx + 440)); fi
      xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.3
      before=$(managed_windows)
      glide "$x" $((cy + 180)) 10
      xdotool click 1
      chooser=
      for _ in $(seq 50); do
        chooser=$(comm -13 <(echo "$before") <(managed_windows) | head -n 1)
        [ -n "$chooser" ] && break
        sleep 0.1
      done
      check "$panel's フォルダーを選ぶ opened the chooser" test -n "$chooser"
      [ -n "$chooser" ] && { sleep 0.5; xdotool key Escape; }
      runwin=$(window_named "^$panel\$" 50)
      check "cancelled, its run window opened" test -n "$runwin"
      if [ -n "$runwin" ]; then
        xdotool windowactivate --sync "$runwin" 2>/dev/null; sleep 0.3
        xdotool key Escape
        for _ in $(seq 30); do gone "^$panel\$" && break; sleep 0.1; done
      fi
    done
  else
    check "after OK the main window came" false
  fi
  end_zelm "$broken"
  kept=$(ls "$keyed_folder/conf"/tt.hed.unreadable-* 2>/dev/null | head -n 1)
  check "the file was kept aside as ${kept##*/} with what it held, and tt.hed holds a new key of 14 digits" \
    test -n "$kept" -a "$(cat "$kept" 2>/dev/null)" = "$form" -a -n "$(grep -x '[0-9]\{14\}' "$keyed_folder/conf/tt.hed")"
done

if [ "$failed" -eq 0 ]; then echo "desktop test: 1 passed, 0 failed"; else echo "desktop test: 0 passed, 1 failed"; fi
exit "$failed"
