#!/bin/sh
# Kills kivano at random moments of 50 full-screen captures of a 3840 x 2160 screen (the display
# test runs a shorter round) and checks the store after every relaunch.
#   bench/crash_safety.sh [BUILD_DIR] [CAPTURES]        (defaults: build, 50)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
cmake --build "$BUILD" --target kivano kivano_x_tests >/dev/null
KIVANO_CRASH_CAPTURES=${2:-50} PULSE_SERVER=unix:/nonexistent \
    "$BUILD/tests/kivano_x_tests" --gtest_filter='CrashSafety.KilledAtRandomWhileSavingLosesNothing'
