#!/bin/sh
# Times the program's launch and its hand-over to a running copy on one private Xvfb, the server,
# the programs and the timing all pinned to the same two cores (CORES, default "0,1"), each figure
# a median of RUNS runs (default 5):
#  (a) from the start of the process to its tray dock request, with 10,000 captures in the index,
#      against a minimal Qt tray program (launch_minimal_tray). Goals: <= 100 ms, <= 1.5x the peer.
#  (b) a second launch that hands a file to the running copy, whole process. Goal: <= 50 ms.
#  (c) 30 such second launches at once, each whole process. Goal: every one under 1 s.
#   bench/launch_vs_qt_tray.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-5}
CORES=${CORES:-0,1}
cmake --build "$BUILD" --target kivano launch_tray_probe launch_minimal_tray >/dev/null
KIVANO="$(pwd)/$BUILD/app/kivano"
PROBE="$(pwd)/$BUILD/bench/launch_tray_probe"
PEER="$(pwd)/$BUILD/bench/launch_minimal_tray"
. bench/private_xvfb.sh
private_xvfb 1920x1080

# A home of its own: 10,000 captures in the index (the last three on the stack), no session bus,
# no sound server.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime" \
    PULSE_SERVER=unix:/nonexistent LANGUAGE=ko LANG=ko_KR.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/Kivano/Captures" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
python3 - "$XDG_DATA_HOME/Kivano" <<'PY'
import json, os, sys, uuid
root, items = sys.argv[1], []
for i in range(10000):
    name = f"Kivano 2026-03-05 at 14.07.{i:05d}@2x.png"
    open(os.path.join(root, "Captures", name), "w").close()
    made = 794412429.0 + i * 1.25
    item = {"id": str(uuid.uuid4()).upper(), "fileName": name, "createdAt": made, "pixelWidth": 2880,
            "pixelHeight": 1800, "scale": 2, "isOnStack": i >= 9997, "stackedAt": made, "sourceApp": "Safari"}
    if not item["isOnStack"]:
        item["closedAt"] = made + 60
    items.append(item)
with open(os.path.join(root, "index.json"), "w") as index:
    json.dump(items, index)
PY
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "color=c=0x3366cc:s=64x64" -frames:v 1 "$WORK/handed.png"

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Milliseconds to the dock request, RUNS times after one run that warms the caches.
dock_times() {
    taskset -c "$CORES" "$PROBE" "$@" >/dev/null 2>"$WORK/probe.log"
    for _ in $(seq "$RUNS"); do taskset -c "$CORES" "$PROBE" "$@" 2>"$WORK/probe.log"; done
}

# --- (a) start to tray -----------------------------------------------------------------------
dock_times "$KIVANO" >"$WORK/ours"
dock_times "$PEER" >"$WORK/peer"
OURS=$(median <"$WORK/ours")
PEER_MS=$(median <"$WORK/peer")
echo "(a) start to tray dock request, 10,000 captures, cores $CORES, medians of $RUNS"
echo "    ours $OURS ms (runs: $(tr '\n' ' ' <"$WORK/ours")), goal <= 100"
echo "    minimal Qt tray $PEER_MS ms (runs: $(tr '\n' ' ' <"$WORK/peer"))"
echo "    ratio $(awk -v a="$OURS" -v b="$PEER_MS" 'BEGIN { printf "%.2f", a / b }') (goal <= 1.5)"

# --- (b), (c) second launches handing a file over ---------------------------------------------
taskset -c "$CORES" "$KIVANO" >"$WORK/running.log" 2>&1 &
PIDS="$!"
for _ in $(seq 200); do grep -q "hotkeys registered" "$WORK/running.log" && break; sleep 0.05; done
taskset -c "$CORES" python3 - "$KIVANO" "$WORK/handed.png" "$RUNS" <<'PY'
import statistics, subprocess, sys, time
program, item, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def launch():
    began = time.monotonic()
    process = subprocess.Popen([program, "--", item], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return began, process

def finish(began, process):
    if process.wait() != 0:
        sys.exit("a second launch failed")
    return (time.monotonic() - began) * 1000

finish(*launch())
alone = [finish(*launch()) for _ in range(runs)]
print(f"(b) second launch handing a file over, whole process, median of {runs}")
print(f"    {statistics.median(alone):.1f} ms (runs: {' '.join(f'{t:.1f}' for t in alone)}), goal <= 50")
started = [launch() for _ in range(30)]
together = sorted(finish(*pair) for pair in started)
print("(c) 30 second launches at once, whole processes")
print(f"    slowest {together[-1]:.0f} ms, median {statistics.median(together):.0f} ms, goal: all < 1000")
PY
