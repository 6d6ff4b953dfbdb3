#!/bin/sh
# The history's first screen of pictures beside a CPU hog, against a minimal Qt program that reads
# the same files scaled with QImageReader (history_scaled_decode), on one private Xvfb with a
# window manager and a session bus; the server, the window manager, the bus, the hog and both
# sides are pinned to the same two cores (CORES, default "0,1"), the two sides run by turns, each
# figure a median of RUNS runs (default 5) after one run of each that warms the caches.
# The store holds 10,000 captures, hard links to four 12-megapixel PNG and JPEG pictures. The hog
# is HOGS busy loops (default 1, a second process keeping a core busy; 2 keep both cores busy). Each run of ours is a fresh process, its thumbnail cache
# empty; it writes the first screen's files and the size each was decoded at, and the peer reads
# exactly that list. After the runs the script checks the record count, that every run of ours
# showed the same first screen, and that the peer decoded every file of it.
# Goal: ours <= 1.2x the peer.
#   bench/history_vs_scaled_decode.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-5}
RECORDS=10000
HOGS=${HOGS:-1}
cmake --build "$BUILD" --target history_first_screen history_scaled_decode >/dev/null
OURS_BIN="$(pwd)/$BUILD/bench/history_first_screen"
PEER_BIN="$(pwd)/$BUILD/bench/history_scaled_decode"
. bench/private_xvfb.sh
private_xvfb 1920x1080
private_wm
private_bus
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$OURS_BIN" make "$WORK" 2>/dev/null
ROOT="$WORK/Kivano"

for _ in $(seq "$HOGS"); do
    taskset -c "$CORES" sh -c 'while :; do :; done' &
    PIDS="$PIDS $!"
done

RUN=0
ours_once() {
    RUN=$((RUN + 1))
    pinned "$OURS_BIN" show "$ROOT" "$WORK/list.$RUN" 2>>"$WORK/ours.log" >"$WORK/ours.out" \
        || { echo "our side failed:" >&2; cat "$WORK/ours.log" >&2; exit 1; }
    cat "$WORK/ours.out" >>"$WORK/ours.log"
    cp "$WORK/list.$RUN" "$WORK/list"
    awk '$1 == "pictures" { print $2 }' "$WORK/ours.out" >>"$WORK/ours"
    awk '$1 == "cells" { print $2 }' "$WORK/ours.out" >>"$WORK/cells"
}
peer_once() {
    pinned "$PEER_BIN" "$WORK/list" 2>>"$WORK/peer.log" >"$WORK/peer.out"
    awk '$1 == "pictures" { print $2 }' "$WORK/peer.out" >>"$WORK/peer"
    awk '$1 == "decoded" { print $2 }' "$WORK/peer.out" >>"$WORK/peer_decoded"
}

echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "history's first screen of pictures, $RECORDS captures, beside $HOGS busy loop(s), cores $CORES, medians of $RUNS, by turns"
interleaved 1 ours_once peer_once
: >"$WORK/ours"
: >"$WORK/cells"
: >"$WORK/peer"
: >"$WORK/peer_decoded"
interleaved "$RUNS" ours_once peer_once
OURS=$(median <"$WORK/ours")
PEER=$(median <"$WORK/peer")
FILES=$(wc -l <"$WORK/list")
echo "    ours: cells $(median <"$WORK/cells") ms, pictures $OURS ms (runs: $(tr '\n' ' ' <"$WORK/ours"))"
echo "    minimal scaled QImageReader $PEER ms (runs: $(tr '\n' ' ' <"$WORK/peer"))"
echo "    ratio $(awk -v a="$OURS" -v b="$PEER" 'BEGIN { printf "%.2f", a / b }') (goal <= 1.2)"
expect "records shown by ours" "$(awk '$1 == "records" { print $2 }' "$WORK/ours.out")" "$RECORDS"
expect "records in the index" "$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$ROOT/index.json")" "$RECORDS"
expect "runs of ours whose first screen differs from the last" \
    "$(for f in "$WORK"/list.*; do cmp -s "$f" "$WORK/list" || echo "$f"; done | wc -l)" 0
echo "    first-screen files decoded by each side: $FILES"
expect "runs of the peer that decoded fewer than all $FILES" "$(grep -cvx "$FILES" "$WORK/peer_decoded" || true)" 0
expect "a first screen of pictures" "$([ "$FILES" -gt 0 ] && echo yes)" yes
