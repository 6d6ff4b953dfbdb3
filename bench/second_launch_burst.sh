#!/bin/sh
# A burst of second launches, LAUNCHES of them (default 150) started at once, each handing a picture
# of its own to the running copy, with the running copy, its X server, the session bus, the launches
# and a busy loop all pinned to the same two cores (CORES, default "0,1"). Prints how many launches
# ended with a status other than 0 and how often the store's index lists each picture, and fails
# unless every launch ended with 0 and the index lists each picture once. Afterwards it checks that
# the busy loop and the running copy ran on those cores to the end.
#   bench/second_launch_burst.sh [BUILD_DIR] [LAUNCHES]        (defaults: build, 150)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
LAUNCHES=${2:-150}
cmake --build "$BUILD" --target kivano kivano_program >/dev/null
KIVANO="$(pwd)/$BUILD/app/kivano"
. bench/private_xvfb.sh
private_xvfb 1920x1080
private_bus
export XDG_RUNTIME_DIR="$WORK/runtime" PULSE_SERVER=unix:/nonexistent LANGUAGE=ko LANG=ko_KR.UTF-8
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$WORK/pictures" "$WORK/status"
chmod 700 "$XDG_RUNTIME_DIR"

# Pictures of distinct colours, "picture <n>.png".
python3 - "$WORK/pictures" "$LAUNCHES" <<'PY'
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
width, height = 64, 48

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

for i in range(count):
    rows = b"".join(b"\0" + bytes((i % 256, i // 256, 200)) * width for _ in range(height))
    with open(os.path.join(folder, f"picture {i}.png"), "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
PY

taskset -c "$CORES" sh -c 'while :; do :; done' &
BUSY=$!
PIDS="$PIDS $BUSY"
taskset -c "$CORES" "$KIVANO" >"$WORK/running.log" 2>&1 &
RUNNING=$!
PIDS="$PIDS $RUNNING"
for _ in $(seq 1200); do grep -q "hotkeys registered" "$WORK/running.log" && break; sleep 0.05; done
grep -q "hotkeys registered" "$WORK/running.log" || { echo "the running copy did not launch" >&2; exit 1; }

echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$LAUNCHES second launches at once, cores $CORES, beside a busy loop"
LAUNCHED=""
i=0
while [ "$i" -lt "$LAUNCHES" ]; do
    taskset -c "$CORES" sh -c '"$0" -- "$1" 2>/dev/null; echo $? >"$2"' \
        "$KIVANO" "$WORK/pictures/picture $i.png" "$WORK/status/$i" &
    LAUNCHED="$LAUNCHED $!"
    i=$((i + 1))
done
for pid in $LAUNCHED; do wait "$pid"; done
FAILING=$((LAUNCHES - $(cat "$WORK/status"/* | grep -cx 0 || true)))
echo "    launches ending with a status other than 0: $FAILING of $LAUNCHES"

# How often the index lists each picture, once the running copy has stopped adding to it.
listings() {
    python3 - "$XDG_DATA_HOME/Kivano/index.json" "$LAUNCHES" <<'PY'
import collections, json, sys
try:
    names = collections.Counter(item.get("fileName") for item in json.load(open(sys.argv[1])))
except (OSError, ValueError):
    names = collections.Counter()
wanted = [f"picture {i}.png" for i in range(int(sys.argv[2]))]
counts = [names[name] for name in wanted]
print(f"once {counts.count(1)} twice-or-more {sum(c > 1 for c in counts)} missing {counts.count(0)}")
PY
}
WANTED="once $LAUNCHES twice-or-more 0 missing 0"
LAST=""
STILL=0
for _ in $(seq 180); do
    NOW=$(listings)
    [ "$NOW" = "$LAST" ] && STILL=$((STILL + 1)) || STILL=0
    LAST=$NOW
    { [ "$NOW" = "$WANTED" ] || [ "$STILL" -ge 10 ]; } && break
    sleep 1
done
echo "    pictures in the index: $LAST"
expect "busy loop still on cores" "$(taskset -cp "$BUSY" | sed 's/.*: //')" "$CORES"
expect "running copy still on cores" "$(taskset -cp "$RUNNING" | sed 's/.*: //')" "$CORES"
expect "launches ending with a status other than 0" "$FAILING" 0
expect "pictures in the index" "$LAST" "$WANTED"
