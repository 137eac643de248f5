# Sourced by the desktop tests: a work folder and the processes they start,
# both gone when the test ends, an X server (Xvfb) of their own, a window
# manager started and waited for (openbox), and what a start that shows no
# window is reported with.
work=$(mktemp -d)
pids=()  # killed at the end
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Ends the zelm processes of a step and waits (10 s at most each) until they
# are gone: a later start in the same working folder would otherwise hand
# its paths to one that is still ending.
end_zelm() {
  kill "$@" 2>/dev/null
  local pid
  for pid in "$@"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}

# Starts Xvfb, which picks a free display itself and says which, and points
# DISPLAY at it; fails when it does not come up.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=:$(head -n 1 "$work/display")
}

# Waits until the X server answers a client (xdpyinfo), for up to 30 s; says
# why when it does not.
wait_for_x() {
  local start; start=$(date +%s)
  until xdpyinfo >/dev/null 2>&1; do
    if [ "$(( $(date +%s) - start ))" -ge 30 ]; then
      echo "desktop test: the X server on $DISPLAY does not answer after 30 s: $(xdpyinfo 2>&1 | head -n 1)"
      return 1
    fi
    sleep 0.1
  done
}

# Starts openbox in the background ($wm: its process) and waits until it
# manages windows, for up to 60 s while it runs. openbox names itself the
# window manager on the root window (_NET_SUPPORTING_WM_CHECK) early in its
# start; what reaches it before it is set up waits in a queue of its own that
# it looks at again only when the X server sends it something more, so a
# window mapped in between stays unmapped until then, however long. Its
# --startup command runs once it is set up: that is what is waited for.
# Returns 1 when openbox has ended (it could not open the display yet), 2
# when it runs but was not set up in time.
start_openbox() {
  local ready=$work/openbox-ready
  rm -f "$ready"
  openbox --startup "touch '$ready'" >>"$work/openbox.log" 2>&1 &
  wm=$!
  pids+=($wm)
  for _ in $(seq 600); do
    [ -e "$ready" ] && return 0
    kill -0 "$wm" 2>/dev/null || return 1
    sleep 0.1
  done
  return 2
}

# Says what became of a zelm that shows no window: each of its windows,
# mapped or not, with its map state, title, whether the window manager
# manages it (WM_STATE) and its line in the window tree; whether the window
# manager ($wm, when there is one) runs and what it said; and where zelm's
# main thread waits (gdb's backtrace, where gdb is installed).
report_no_window() {  # zelm's process
  local pid=$1 id hex ids tree
  tree=$(xwininfo -root -tree 2>/dev/null)
  ids=$(xdotool search --pid "$pid" 2>/dev/null)
  # Under Wine the windows may carry the number of another process of it.
  [ -n "$ids" ] || ids=$(xdotool search --name '^zelm$' 2>/dev/null)
  echo "  its windows, mapped or not:"
  [ -n "$ids" ] || echo "    none"
  for id in $ids; do
    hex=$(printf '0x%x' "$id")
    local state managed=no
    state=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Map State: //p')
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && managed=yes
    echo "    $hex: ${state:-?}, title '$(xdotool getwindowname "$id" 2>/dev/null)', managed by the window manager: $managed"
    grep -F "$hex " <<<"$tree" | sed 's/^ */      in the tree: /'
  done
  if [ -n "${wm:-}" ]; then
    echo "  the window manager (openbox, process $wm): $(kill -0 "$wm" 2>/dev/null && echo running || echo ended)," \
      "managing: $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | tr '\n' ' ' | grep . || echo none)"
    echo "  openbox said:"; tail -n 10 "$work/openbox.log" 2>/dev/null | sed 's/^/    /'
  fi
  if command -v gdb >/dev/null; then
    echo "  zelm's main thread:"
    timeout 60 gdb -p "$pid" -batch -iex 'set debuginfod enabled off' -ex bt 2>/dev/null | grep '^#' | head -n 30 | sed 's/^/    /'
  else
    echo "  (no gdb here to show where zelm's main thread waits)"
  fi
}
