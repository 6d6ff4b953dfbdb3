#!/bin/sh
# Times the area hot key until both selection overlays of a 2 x 4K screen show the frozen picture.
# A private Xvfb of 7680 x 2160 split into two 3840 x 2160 monitors shows a desktop-like picture;
# kivano runs in a throw-away home; overlay-paint-probe presses the hot key through XTEST and
# waits until both windows show the frozen picture, told by their map notices and DAMAGE
# reports (no polling). The X server, kivano and the probe are pinned to the same cores (CORES,
# default "0,1"). Prints each run and the median.
#   bench/overlay_first_paint.sh [BUILD_DIR] [RUNS]        (defaults: build, 15)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-15}
cmake --build "$BUILD" --target kivano overlay-paint-probe CaptureToPng_bench kivano-rootpicture >/dev/null
. bench/private_xvfb.sh

private_xvfb 7680x2160
xrandr --setmonitor LEFT 3840/508x2160/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 3840/508x2160/286+3840+0 none >/dev/null
"$BUILD/bench/CaptureToPng_bench" --picture "$WORK/desktop.png" flat
"$BUILD/tests/helpers/rootpicture/kivano-rootpicture" "$WORK/desktop.png"

HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR" "$WORK/run"
chmod 700 "$WORK/run"
HOME="$HOME_DIR" XDG_DATA_HOME="$HOME_DIR/.local/share" XDG_CONFIG_HOME="$HOME_DIR/.config" \
    XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_RUNTIME_DIR="$WORK/run" PULSE_SERVER=unix:/nonexistent \
    taskset -c "$CORES" "$BUILD/app/kivano" >"$WORK/kivano.log" 2>&1 &
PIDS=$!
for _ in $(seq 200); do grep -q "hotkeys registered" "$WORK/kivano.log" && break; sleep 0.05; done
grep -q "hotkeys registered" "$WORK/kivano.log" || { cat "$WORK/kivano.log"; exit 1; }
# The pointer rests in a corner of the left monitor, away from the markers.
xdotool mousemove 20 20
sleep 1

taskset -c "$CORES" "$BUILD/bench/overlay-paint-probe" "$RUNS" >"$WORK/times" 2>"$WORK/probe.log" || true
grep "not painted" "$WORK/probe.log" || true
echo "hot key -> both 4K overlays painted (ms; -1: not told apart): $(tr '\n' ' ' <"$WORK/times")"
awk '$1 >= 0' "$WORK/times" | sort -n | awk '{ t[NR] = $1 } END {
    if (NR == 0) { print "no overlay was painted"; exit 1 }
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "median: %.1f ms over %d runs (goal < 60)\n", m, NR }'
