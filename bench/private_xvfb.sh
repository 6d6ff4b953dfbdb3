# Sourced by the benchmark scripts that need an X server of their own. `private_xvfb SIZE` starts
# an Xvfb of that size (e.g. 3840x2160) on the cores in CORES (default "0,1") and exports its
# DISPLAY. WORK is a temporary folder. At exit the processes whose ids are in PIDS end, then the
# X server, and WORK goes.
CORES=${CORES:-0,1}
WORK=$(mktemp -d)
PIDS=""
XVFB_PID=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

private_xvfb() {
    taskset -c "$CORES" Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset +extension RANDR \
        3>"$WORK/display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
    DISPLAY=":$(cat "$WORK/display")"
    export DISPLAY
}
