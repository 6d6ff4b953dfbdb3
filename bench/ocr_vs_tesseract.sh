#!/bin/sh
# Our text recognition against the recognition library warm in the same process with the
# command's settings, and against the tesseract command, on the same 1920 x 1080 screenshot; all
# limited to one OpenMP thread, as the program runs, and pinned to CORES (default 2,3).
# Usage: [CORES=6,7] bench/ocr_vs_tesseract.sh [build dir]
set -eu
build=${1:-build}
cores=${CORES:-2,3}
cmake --build "$build" --target TextRecognizer_bench >/dev/null
out=$(OMP_THREAD_LIMIT=1 taskset -c "$cores" "$build/bench/TextRecognizer_bench" --benchmark_counters_tabular=true)
echo "$out"
echo "$out" | awk '/^OursWarmEngine.*_median/ { ours = $2 } /^TesseractWarmLibrary.*_median/ { library = $2 }
    END { if (library > 0) printf "ours warm / library warm (medians): %.2fx\n", ours / library }'
