#!/bin/sh
# Our text recognition against the recognition library warm in the same process with the
# command's settings, and against the tesseract command, on the same 1920 x 1080 screenshot; all
# limited to one OpenMP thread, as the program runs, pinned to CORES (default 0,1), their runs in
# a shuffled order so that the sides take turns. After the runs the script checks that every side
# ran to the end and read the screenshot's text.
# Usage: [CORES=6,7] bench/ocr_vs_tesseract.sh [build dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target TextRecognizer_bench >/dev/null
. bench/private_xvfb.sh
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
out=$(OMP_THREAD_LIMIT=1 pinned "$build/bench/TextRecognizer_bench" --benchmark_counters_tabular=true \
    --benchmark_enable_random_interleaving=true --benchmark_out="$WORK/result.json" --benchmark_out_format=json)
echo "$out"
echo "$out" | awk '/^OursWarmEngine.*_median/ { ours = $2 } /^TesseractWarmLibrary.*_median/ { library = $2 }
    END { if (library > 0) printf "ours warm / library warm (medians): %.2fx\n", ours / library }'
for side in OursWarmEngine TesseractWarmLibrary TesseractWholeProcess OursColdEngine; do
    expect "$side medians that read the text" "$(jq --arg side "$side" '[.benchmarks[]
        | select(.aggregate_name == "median" and (.run_name | startswith($side)) and (.error_occurred | not)
            and ((.accuracy // 1) > 0.5))] | length' "$WORK/result.json")" 1
done
