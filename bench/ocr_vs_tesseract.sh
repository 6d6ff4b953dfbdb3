#!/bin/sh
# Our text recognition against the tesseract command on the same 1920 x 1080 screenshot, both
# limited to one OpenMP thread, as the program runs. Usage: bench/ocr_vs_tesseract.sh [build dir]
set -eu
build=${1:-build}
cmake --build "$build" --target TextRecognizer_bench >/dev/null
OMP_THREAD_LIMIT=1 "$build/bench/TextRecognizer_bench" --benchmark_counters_tabular=true
