#!/bin/sh
# Runs the capture benchmark and scrot on one private Xvfb showing a 3840 x 2160 desktop-like
# picture, with a session bus, and prints the median times of RUNS runs each (default 9), their
# ratio and the file sizes. Both run in one process pinned to the same cores as the X server and
# the bus (CORES, default "0,1"), so they meet the same machine; their runs come in a shuffled
# order, so neither side has the machine's quiet moments to itself. After the runs the script
# checks that both PNGs hold the whole 3840 x 2160 screen.
#   bench/capture_vs_scrot.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-9}
cmake --build "$BUILD" --target CaptureToPng_bench kivano-rootpicture >/dev/null
BENCH="$BUILD/bench/CaptureToPng_bench"
. bench/private_xvfb.sh
private_xvfb 3840x2160
private_bus

"$BENCH" --picture "$WORK/desktop.png"
pinned "$BUILD/tests/helpers/rootpicture/kivano-rootpicture" "$WORK/desktop.png"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
PULSE_SERVER=unix:/nonexistent pinned "$BENCH" --benchmark_repetitions="$RUNS" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$WORK/result.json" --benchmark_out_format=json >/dev/null

jq -r '
  [.benchmarks[] | select(.aggregate_name == "median")] as $m
  | ($m[] | select(.run_name | startswith("CaptureRequestToIndexedPng"))) as $ours
  | ($m[] | select(.run_name | startswith("ScrotWholeProcess"))) as $scrot
  | ($m[] | select(.run_name | startswith("LibpngDefaultSize"))) as $libpng
  | "capture request to indexed PNG: \($ours.real_time | .*10 | round / 10) ms (median)",
    "scrot -o, whole process:        \($scrot.real_time | .*10 | round / 10) ms (median)",
    "time ratio:                     \($ours.real_time / $scrot.real_time | .*1000 | round / 1000) (goal <= 0.3)",
    "our PNG:                        \($ours.png_bytes) bytes",
    "libpng default settings:        \($libpng.png_bytes) bytes",
    "scrot PNG:                      \($scrot.png_bytes) bytes",
    "size ratio to libpng default:   \($ours.png_bytes / $libpng.png_bytes | .*1000 | round / 1000) (goal <= 1.15)"
' "$WORK/result.json"

for side in CaptureRequestToIndexedPng ScrotWholeProcess; do
    expect "$side PNG size" "$(jq -r --arg side "$side" '[.benchmarks[] | select(.aggregate_name == "median")
        | select(.run_name | startswith($side))][0] | "\(.png_width)x\(.png_height)"' "$WORK/result.json")" 3840x2160
done
