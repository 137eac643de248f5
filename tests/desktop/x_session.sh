# Sourced by the desktop tests: a work folder and the processes they start,
# both gone when the test ends, and an X server (Xvfb) of their own.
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
