#!/bin/sh
# Runs the capture benchmark and scrot on one private Xvfb showing a 3840 x 2160 desktop-like
# picture, with a session bus, and prints the median times of RUNS runs each (default 9), their
# ratio and the file sizes. Both run in one process pinned to the same cores as the X server and
# the bus (CORES, default "0,1"), so they meet the same machine; their runs come in a shuffled
# order, so neither side has the machine's quiet moments to itself. The desktops are those named
# in DESKTOPS (default "flat photo"): windows over a flat wallpaper, and over a photograph's
# texture; each is measured in turn and named in the results. After the runs the script checks
# that both PNGs hold the whole 3840 x 2160 screen and show the desktop it names.
#   bench/capture_vs_scrot.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-9}
DESKTOPS=${DESKTOPS:-flat photo}
cmake --build "$BUILD" --target CaptureToPng_bench kivano-rootpicture >/dev/null
BENCH="$BUILD/bench/CaptureToPng_bench"
. bench/private_xvfb.sh
private_xvfb 3840x2160
private_bus

measure() {
    desktop=$1
    picture="$WORK/$desktop.png"
    "$BENCH" --picture "$picture" "$desktop"
    pinned "$BUILD/tests/helpers/rootpicture/kivano-rootpicture" "$picture"
    echo "$desktop desktop, load $(cut -d' ' -f1-3 /proc/loadavg)"
    PULSE_SERVER=unix:/nonexistent pinned "$BENCH" --shows "$picture" --benchmark_repetitions="$RUNS" \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_format=json --benchmark_out="$WORK/$desktop.json" --benchmark_out_format=json >/dev/null

    jq -r --arg desktop "$desktop" '
      [.benchmarks[] | select(.aggregate_name == "median")] as $m
      | ($m[] | select(.run_name | startswith("CaptureRequestToIndexedPng"))) as $ours
      | ($m[] | select(.run_name | startswith("ScrotWholeProcess"))) as $scrot
      | ($m[] | select(.run_name | startswith("LibpngDefaultSize"))) as $libpng
      | "  \($desktop): capture request to indexed PNG: \($ours.real_time | .*10 | round / 10) ms (median)",
        "  \($desktop): scrot -o, whole process:        \($scrot.real_time | .*10 | round / 10) ms (median)",
        "  \($desktop): time ratio:                     \($ours.real_time / $scrot.real_time | .*1000 | round / 1000) (goal <= 0.3)",
        "  \($desktop): our PNG:                        \($ours.png_bytes) bytes",
        "  \($desktop): libpng default settings:        \($libpng.png_bytes) bytes",
        "  \($desktop): scrot PNG:                      \($scrot.png_bytes) bytes",
        "  \($desktop): size ratio to libpng default:   \($ours.png_bytes / $libpng.png_bytes | .*1000 | round / 1000) (goal <= 1.15)"
    ' "$WORK/$desktop.json"

    for side in CaptureRequestToIndexedPng ScrotWholeProcess; do
        expect "$desktop: $side PNG size" "$(jq -r --arg side "$side" '[.benchmarks[] | select(.aggregate_name == "median")
            | select(.run_name | startswith($side))][0] | "\(.png_width)x\(.png_height)"' "$WORK/$desktop.json")" 3840x2160
        expect "$desktop: $side PNG shows the $desktop desktop (99.9% of its pixels or more)" \
            "$(jq -r --arg side "$side" '[.benchmarks[] | select(.aggregate_name == "median")
            | select(.run_name | startswith($side))][0] | .picture_match >= 0.999' "$WORK/$desktop.json")" true
    done
}

for desktop in $DESKTOPS; do
    measure "$desktop"
done
