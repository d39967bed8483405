# Sourced by scripts/test and scripts/demo: starts a private Xvfb on a free display number.
#   start_private_display GEOMETRY LOG_PREFIX
# Sets `display` (":N") and `xvfb_pid`; returns 1 when no number from 90 to 190 could be taken.
# A number is ours only when its lock file names our server: another run may take the same
# number between the check and the start, and its server would go away with that run. The
# server never resets, so the moments between two clients never turn a connection away.
start_private_display() {
  local geometry="$1" log_prefix="$2" n
  display=""
  xvfb_pid=""
  for n in $(seq 90 190); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp -noreset >"$log_prefix$n.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 1 100); do
      _private_display_ours "$n" && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if _private_display_ours "$n"; then
      display=":$n"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

_private_display_ours() {
  [ -e "/tmp/.X11-unix/X$1" ] && kill -0 "$xvfb_pid" 2>/dev/null &&
    [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$xvfb_pid" ]
}
