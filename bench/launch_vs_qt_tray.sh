#!/bin/sh
# Times the program's launch and its hand-over to a running copy on one private Xvfb with a window
# manager and a session bus; the server, the window manager, the bus, the programs and the timing
# are all pinned to the same two cores (CORES, default "0,1"), each figure a median of RUNS runs
# (default 5), the two sides of a comparison run by turns:
#  (a) from the start of the process to its tray dock request, with 10,000 captures in the index
#      and their files (small PNGs) in Captures, all closed within the last week so that the
#      launch's prune keeps them, against a minimal Qt tray program (launch_minimal_tray). After
#      the runs the script counts the records and the files, and fails unless both are 10,000.
#      Goal: <= 3x the peer. Then the same with an empty store. Goal: <= 1.5x the peer.
#  (b) a second launch that hands a file to the running copy, whole process. Goal: <= 50 ms.
#  (c) 30 such second launches at once, each whole process. Goal: every one under 1 s.
#   bench/launch_vs_qt_tray.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-5}
RECORDS=10000
cmake --build "$BUILD" --target kivano launch_tray_probe launch_minimal_tray >/dev/null
KIVANO="$(pwd)/$BUILD/app/kivano"
PROBE="$(pwd)/$BUILD/bench/launch_tray_probe"
PEER="$(pwd)/$BUILD/bench/launch_minimal_tray"
. bench/private_xvfb.sh
private_xvfb 1920x1080
private_wm
private_bus

# Homes of their own, one empty and one with 10,000 captures in the index (the last three on the
# stack) made and closed over the last six days, each with its file; no sound server.
export XDG_RUNTIME_DIR="$WORK/runtime" PULSE_SERVER=unix:/nonexistent LANGUAGE=ko LANG=ko_KR.UTF-8
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
use_home() {
    export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/Kivano/Captures"
}
use_home "$WORK/empty"
use_home "$WORK/home"
python3 - "$XDG_DATA_HOME/Kivano" "$RECORDS" <<'PY'
import json, os, struct, sys, time, uuid, zlib
root, count = sys.argv[1], int(sys.argv[2])
width, height = 160, 100

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

rows = b"".join(b"\0" + bytes(c for x in range(width) for c in (x, y * 2, 204)) for y in range(height))
picture = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
# The index counts seconds from 2001-01-01 UTC.
first, step, items = time.time() - 6 * 86400, 5 * 86400 / count, []
for i in range(count):
    made = first + i * step
    name = time.strftime("Kivano %Y-%m-%d at %H.%M.%S", time.localtime(made)) + f" {i:05d}.png"
    with open(os.path.join(root, "Captures", name), "wb") as file:
        file.write(picture)
    made -= 978307200
    item = {"id": str(uuid.uuid4()).upper(), "fileName": name, "createdAt": made, "pixelWidth": width,
            "pixelHeight": height, "scale": 1, "isOnStack": i >= count - 3, "stackedAt": made, "sourceApp": "Firefox"}
    if not item["isOnStack"]:
        item["closedAt"] = made + 60
    items.append(item)
with open(os.path.join(root, "index.json"), "w") as index:
    json.dump(items, index)
PY
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "color=c=0x3366cc:s=64x64" -frames:v 1 "$WORK/handed.png"

# Records in the index and non-empty PNG files in Captures, of the home in use.
records() {
    python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$XDG_DATA_HOME/Kivano/index.json"
}
capture_files() {
    find "$XDG_DATA_HOME/Kivano/Captures" -maxdepth 1 -type f -name '*.png' -size +0 | wc -l
}

# Milliseconds to the dock request of each side, RUNS times by turns, after one run of each that
# warms the caches.
ours_once() { pinned "$PROBE" "$KIVANO" 2>>"$WORK/probe.log" >>"$WORK/ours"; }
peer_once() { pinned "$PROBE" "$PEER" 2>>"$WORK/probe.log" >>"$WORK/peer"; }
dock_times() {
    interleaved 1 ours_once peer_once
    : >"$WORK/ours"
    : >"$WORK/peer"
    interleaved "$RUNS" ours_once peer_once
    OURS=$(median <"$WORK/ours")
    PEER_MS=$(median <"$WORK/peer")
    echo "    ours $OURS ms (runs: $(tr '\n' ' ' <"$WORK/ours"))"
    echo "    minimal Qt tray $PEER_MS ms (runs: $(tr '\n' ' ' <"$WORK/peer"))"
    echo "    ratio $(awk -v a="$OURS" -v b="$PEER_MS" 'BEGIN { printf "%.2f", a / b }') (goal <= $1)"
}

# --- (a) start to tray -----------------------------------------------------------------------
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(a) start to tray dock request, $RECORDS captures, cores $CORES, medians of $RUNS, by turns"
dock_times 3
expect "records after the last run" "$(records)" "$RECORDS"
expect "capture files after the last run" "$(capture_files)" "$RECORDS"
use_home "$WORK/empty"
echo "    with an empty store:"
dock_times 1.5
expect "capture files in the empty store after the last run" "$(capture_files)" 0
use_home "$WORK/home"

# --- (b), (c) second launches handing a file over ---------------------------------------------
taskset -c "$CORES" "$KIVANO" >"$WORK/running.log" 2>&1 &
PIDS="$!"
for _ in $(seq 200); do grep -q "hotkeys registered" "$WORK/running.log" && break; sleep 0.05; done
pinned python3 - "$KIVANO" "$WORK/handed.png" "$RUNS" <<'PY'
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
