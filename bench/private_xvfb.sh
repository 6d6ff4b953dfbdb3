# Sourced by the benchmark scripts. Every process started here runs on the cores in CORES
# (default "0,1"), as the two sides measured do:
#   pinned COMMAND...    runs a command on those cores (one left running is started with taskset
#                        itself, so that $! is the process to end, not a subshell)
#   private_xvfb SIZE    starts an Xvfb of that size (e.g. 3840x2160) and exports its DISPLAY
#   private_wm           starts openbox on it and waits until it manages the screen
#   private_bus          starts a session bus and exports DBUS_SESSION_BUS_ADDRESS
#   interleaved N A B    runs the shell functions A and B by turns, N times each, A first
#   median               the median of the numbers on its input, one a line
#   expect WHAT GOT WANT says what the bench measured, and fails when it is not what it claims
# WORK is a temporary folder. At exit the processes whose ids are in PIDS end, then the bus, the
# window manager and the X server, and WORK goes.
CORES=${CORES:-0,1}
WORK=$(mktemp -d)
PIDS=""
SESSION_PIDS=""
XVFB_PID=""
cleanup() {
    for pid in $PIDS $SESSION_PIDS; do kill "$pid" 2>/dev/null || true; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

pinned() {
    taskset -c "$CORES" "$@"
}

private_xvfb() {
    taskset -c "$CORES" Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset +extension RANDR \
        3>"$WORK/display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
    DISPLAY=":$(cat "$WORK/display")"
    export DISPLAY
}

private_wm() {
    taskset -c "$CORES" openbox --sm-disable >/dev/null 2>&1 &
    SESSION_PIDS="$SESSION_PIDS $!"
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    echo "the window manager did not start" >&2
    exit 1
}

private_bus() {
    taskset -c "$CORES" dbus-daemon --session --nofork --print-address=1 >"$WORK/bus" 2>/dev/null &
    SESSION_PIDS="$SESSION_PIDS $!"
    for _ in $(seq 100); do [ -s "$WORK/bus" ] && break; sleep 0.05; done
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")
    [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "the session bus did not start" >&2; exit 1; }
    export DBUS_SESSION_BUS_ADDRESS
}

interleaved() {
    for _ in $(seq "$1"); do
        "$2"
        "$3"
    done
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

expect() {
    echo "    measured: $1 $2"
    [ "$2" = "$3" ] || { echo "    FAILED: $1 should be $3" >&2; exit 1; }
}
