#!/usr/bin/env bash
# The real zelm read through the accessibility bus (AT-SPI), as a screen
# reader reads it: Xvfb, a D-Bus session with the accessibility bus, zelm
# started as Explorer's 送る starts it, and tests/desktop/accessible_tree.py
# walking its windows, and reading what run windows say (a decryption
# refused by this PC's key among them, and one that meets a file it cannot read).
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
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
mkdir -p "$work/run/data"
cp -r "$repo/dist/conf" "$work/run/conf"
printf '20231105141559' > "$work/run/conf/tt.hed"  # a key made before
printf 'こんにちは' > "$work/run/data/a.txt"
(cd "$work/run" && exec "$build/src/zelm" --encrypt "$work/run/data") >"$work/zelm.log" 2>&1 &
walked=$!
pids+=($walked)
/usr/bin/python3 "$repo/tests/desktop/accessible_tree.py" || failed=1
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
exit "$failed"
