#!/usr/bin/env bash
# The real zelm read through the accessibility bus (AT-SPI), as a screen
# reader reads it: Xvfb, a D-Bus session with the accessibility bus, zelm
# started as Explorer's 送る starts it, and tests/desktop/accessible_tree.py
# walking its windows, and reading what run windows say (a decryption
# refused by this PC's key among them, one that meets a file it cannot read,
# and one of files in a folder it cannot write), and the notice of a key file
# that gives no key.
#   bash tests/desktop/accessibility_test.sh [build folder]   (default: build)
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$repo/build}")
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${ZELM_A11Y_SESSION:-}" ]; then
  # A session bus of its own, so that nothing of the machine's is touched.
  exec env ZELM_A11Y_SESSION=1 dbus-run-session -- bash "$0" "$@" 2> >(grep -v "fd limit\|Activating service\|Successfully activated\|SpiRegistry" >&2)
fi
source "$repo/tests/desktop/x_session.sh"
failed=0
start_xvfb || { echo "accessibility test: Xvfb did not start"; exit 1; }
wait_for_x || exit 1
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
mkdir -p "$work/run/data"
cp -r "$repo/dist/conf" "$work/run/conf"
printf '20231105141559' > "$work/run/conf/tt.hed"  # a key made before
printf 'こんにちは' > "$work/run/data/a.txt"
(cd "$work/run" && exec "$build/src/zelm" --encrypt "$work/run/data") >"$work/zelm.log" 2>&1 &
walked=$!
pids+=($walked)
# No window manager here: zelm's windows are mapped as soon as it shows them.
# Should the first one never be seen, the report says where its windows and
# its main thread are.
if ! /usr/bin/python3 "$repo/tests/desktop/accessible_tree.py"; then
  failed=1
  if kill -0 "$walked" 2>/dev/null && [ -z "$(xdotool search --onlyvisible --pid "$walked" 2>/dev/null)" ]; then
    echo "accessibility test: zelm runs but shows no window"
    report_no_window "$walked"
  fi
fi
# Each later step starts a zelm of its own: this one goes first, or they
# would hand their paths to it.
end_zelm "$walked"

# What a 送る of several items says, read from outside.
send() {  # the line expected, then the arguments
  local expected=$1; shift
  (cd "$work/run" && exec "$build/src/zelm" "$@") >>"$work/zelm.log" 2>&1 &
  local sent=$!
  /usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" says "$expected" || failed=1
  end_zelm "$sent"
}
echo "0. The first start in a working folder without a key says where the key is made"
mkdir -p "$work/first"
cp -r "$repo/dist/conf" "$work/first/conf"
(cd "$work/first" && exec "$build/src/zelm") >>"$work/zelm.log" 2>&1 &
first=$!
/usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" says "この PC の鍵を作成しました" || failed=1
end_zelm "$first"
echo "4. Sent with 送る: a folder, a file and a missing path; then a missing path alone"
mkdir -p "$work/run/data/sub"
send "2件は対象外です(フォルダー1、見つからない1)" --encrypt "$work/run/data/sub" "$work/run/data/a.txt" "$work/run/data/gone.txt"
send "見つかりません: gone.txt" --encrypt "$work/run/data/gone.txt"
echo "4b. At a larger text size (all text 150 %, unscaled: 14 pt and more) and at scale 2:"
echo "    a ready screen with its left-out line and a stopped one, every text whole"
send_whole() {  # the environment's settings, the line expected, then the arguments
  local settings=$1 expected=$2; shift 2
  (cd "$work/run" && exec env $settings "$build/src/zelm" "$@") >>"$work/zelm.log" 2>&1 &
  local sent=$!
  /usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" says-whole "$expected" || failed=1
  end_zelm "$sent"
}
for settings in "QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=150" "QT_SCALE_FACTOR=2"; do
  send_whole "$settings" "2件は対象外です" --encrypt "$work/run/data/sub" "$work/run/data/a.txt" "$work/run/data/gone.txt"
  send_whole "$settings" "anファイル" --decrypt "$work/run/data/sub"
done
echo "5. A decryption of files from another PC: the report, read from outside"
mkdir -p "$work/other/conf" "$work/other/data"
printf 'ge:false' > "$work/other/conf/sys.hed"
printf '20240611093021' > "$work/other/conf/tt.hed"  # another PC's key
printf '議事録' > "$work/other/data/m.txt"
printf 'a,b\r\n1,2\r\n' > "$work/other/data/t.csv"
(cd "$work/other" && "$build/src/zelm-batch" encrypt "$work/other/data") >>"$work/zelm.log" 2>&1
rm "$work/other/data/m.txt" "$work/other/data/t.csv"
(cd "$work/run" && exec "$build/src/zelm" --decrypt "$work/other/data") >>"$work/zelm.log" 2>&1 &
decrypting=$!
/usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" report || failed=1
end_zelm "$decrypting"
echo "6. A decryption that meets a file it cannot read: which file, why, and every file's result"
mkdir -p "$work/unread"
printf '議事録' > "$work/unread/a.txt"
(cd "$work/run" && "$build/src/zelm-batch" encrypt "$work/unread") >>"$work/zelm.log" 2>&1
rm "$work/unread/a.txt"
printf 'not a Word document' > "$work/unread/an_b_2027-01-02_01-12-04.docx"
printf 'never reached' > "$work/unread/an_c_2027-01-02_01-12-04.docx"
(cd "$work/run" && exec "$build/src/zelm" --decrypt "$work/unread") >>"$work/zelm.log" 2>&1 &
unreadable=$!
/usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" read-error || failed=1
end_zelm "$unreadable"
echo "7. A key file that gives no key: the notice at start-up names the kept file and the new key"
# Full-width digits saved as UTF-8, a letter among the digits, nothing at all.
key_forms=('２０２７０１０２００５６２２' '202701020O5622' '')
for form in "${key_forms[@]}"; do
  rm -rf "$work/key"; mkdir -p "$work/key"
  cp -r "$repo/dist/conf" "$work/key/conf"
  printf '%s' "$form" > "$work/key/conf/tt.hed"
  echo "  tt.hed holding '${form}'"
  (cd "$work/key" && exec "$build/src/zelm") >>"$work/zelm.log" 2>&1 &
  noticed=$!
  /usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" key-notice "$work/key/conf" || failed=1
  end_zelm "$noticed"
  kept=$(ls "$work/key/conf"/tt.hed.unreadable-* 2>/dev/null | head -n 1)
  if [ -n "$kept" ] && [ "$(cat "$kept")" = "$form" ] && grep -qx '[0-9]\{14\}' "$work/key/conf/tt.hed"; then
    echo "  ok: the kept file holds what tt.hed held; tt.hed holds a new key of 14 digits"
  else
    echo "  FAILED: the kept file (${kept:-none}) holds what tt.hed held, tt.hed a new key ($(cat "$work/key/conf/tt.hed"))"
    failed=1
  fi
done

echo "8. A decryption of files in two folders, one of which it cannot write"
# Root writes whatever the mode bits say: a folder root cannot write is an
# immutable one (chattr +i) or a read-only bind mount. The way it was made
# unwritable is kept in $unwritable, to be undone.
unwritable=
make_unwritable() {
  chmod a-w "$1"
  if ! touch "$1/.probe" 2>/dev/null; then unwritable=mode; return 0; fi
  rm -f "$1/.probe"; chmod u+w "$1"
  if chattr +i "$1" 2>/dev/null; then
    if ! touch "$1/.probe" 2>/dev/null; then unwritable=immutable; return 0; fi
    chattr -i "$1"; rm -f "$1/.probe"
  fi
  if mount --bind "$1" "$1" 2>/dev/null; then
    if mount -o remount,bind,ro "$1" 2>/dev/null && ! touch "$1/.probe" 2>/dev/null; then unwritable=mount; return 0; fi
    umount "$1"; rm -f "$1/.probe"
  fi
  return 1
}
make_writable() {
  case $unwritable in
    mode) chmod u+w "$1" ;;
    immutable) chattr -i "$1" ;;
    mount) umount "$1" ;;
  esac
  unwritable=
}
mkdir -p "$work/several/ro"
printf '議事録' > "$work/several/a.txt"
printf 'x,y\r\n1,2\r\n' > "$work/several/b.csv"
printf '報告書' > "$work/several/ro/x.txt"
(cd "$work/run" && "$build/src/zelm-batch" encrypt "$work/several" && "$build/src/zelm-batch" encrypt "$work/several/ro") >>"$work/zelm.log" 2>&1
rm "$work/several/a.txt" "$work/several/b.csv" "$work/several/ro/x.txt"
if make_unwritable "$work/several/ro"; then
  trap 'make_writable "$work/several/ro"; cleanup' EXIT
  echo "  (the folder is made unwritable: $unwritable)"
  (cd "$work/run" && exec "$build/src/zelm" --decrypt "$work/several"/an_a_* "$work/several"/an_b_* "$work/several/ro"/an_x_*) >>"$work/zelm.log" 2>&1 &
  several=$!
  /usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" unwritable-folder || failed=1
  end_zelm "$several"
  make_writable "$work/several/ro"
  trap cleanup EXIT
  if [ "$(cat "$work/several"/fu_a_* 2>/dev/null)" = '議事録' ] && [ "$(ls "$work/several" | grep -c '^fu_b_')" -eq 1 ] &&
    [ "$(ls -A "$work/several/ro")" = "$(ls "$work/several/ro" | grep '^an_x_')" ]; then
    echo "  ok: a and b were decrypted beside their an files; nothing was written in the unwritable folder"
  else
    echo "  FAILED: a and b decrypted, nothing in the unwritable folder: $(ls -A "$work/several" "$work/several/ro" | tr '\n' ' ')"
    failed=1
  fi
else
  echo "  skipped: no folder here that this user cannot write (neither the mode bits, chattr +i nor a read-only bind mount)"
fi
exit "$failed"
