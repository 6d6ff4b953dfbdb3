#!/bin/sh
# Records one 1920 x 1080 Xvfb for 20 s at 60 fps with the program's recorder and with FFmpeg's
# x11grab + libx264 (our preset, rate, key-frame interval, no B-frames), both held to two cores,
# on (a) a desktop with a small clock ticking each second and (b) a full-screen moving pattern.
# Each scene is recorded RUNS times by each; prints every run, then the medians of CPU seconds
# (user + system), their ratio, and the recorder's drops by cause, with the machine's load.
#   bench/record_vs_ffmpeg.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_=${2:-20}
RUNS=${3:-3}
FPS=60
cmake --build "$BUILD" --target ScreenRecorder_bench >/dev/null
BENCH="$BUILD/bench/ScreenRecorder_bench"
WORK=$(mktemp -d)
XVFB_PID=""
PLAYER_PID=""
cleanup() {
    [ -n "$PLAYER_PID" ] && kill "$PLAYER_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
DISPLAY=":$(cat "$WORK/display")"
export DISPLAY PULSE_SERVER=unix:/nonexistent QT_QPA_PLATFORM=xcb

# The encoder settings the recorder uses for this size and rate.
RATE=$((1920 * 1080 * FPS * 8 / 100))
[ "$RATE" -gt 40000000 ] && RATE=40000000
PRESET=$(awk -v r=$((1920 * 1080 * FPS)) 'BEGIN { print (r <= 1280*720*30) ? "veryfast" : (r <= 1920*1080*30) ? "superfast" : "ultrafast" }')

# CPU seconds (user + system) of a command and its children.
cpu_of() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{u.ru_utime + u.ru_stime:.3f}")
PY
}

scene() {
    [ -n "$PLAYER_PID" ] && kill "$PLAYER_PID" 2>/dev/null || true
    case "$1" in
    clock) ffplay -loglevel quiet -noborder -left 1700 -top 20 -f lavfi "testsrc=s=160x90:r=1" >/dev/null 2>&1 & ;;
    pattern) ffplay -loglevel quiet -noborder -fs -f lavfi "testsrc2=s=1920x1080:r=60" >/dev/null 2>&1 & ;;
    esac
    PLAYER_PID=$!
    sleep 2
}

# Medians over the runs of one scene, read from its file of "ours JSON" and "ffmpeg SECONDS" lines.
summary() {
    python3 - "$1" "$2" <<'PY'
import json, statistics, sys
name, ours, theirs = sys.argv[1], [], []
for line in open(sys.argv[2]):
    kind, _, rest = line.partition(" ")
    (ours.append(json.loads(rest)) if kind == "ours" else theirs.append(float(rest)))
med = lambda key: statistics.median(run[key] for run in ours)
cpu, ffmpeg = med("cpu"), statistics.median(theirs)
print(f"{name}: median cpu recorder {cpu:.2f} s, ffmpeg {ffmpeg:.2f} s, ratio {cpu / ffmpeg:.3f}")
drops = {key: [run[key] for run in ours] for key in ("late_ticks", "failed_grabs", "encoder_busy")}
print(f"{name}: drops by cause per run: " + ", ".join(f"{key} {values}" for key, values in drops.items())
      + f"; frames written {[run['frames_written'] for run in ours]} of ticks {[run['ticks'] for run in ours]}")
PY
}

for name in clock pattern; do
    scene "$name"
    echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
    for _ in $(seq "$RUNS"); do
        OURS=$(taskset -c 0,1 "$BENCH" "$SECONDS_" "$FPS" "$WORK/ours-$name.mp4" 2>>"$WORK/recorder.log")
        THEIRS=$(cpu_of taskset -c 0,1 ffmpeg -y -loglevel error -f x11grab -framerate "$FPS" -video_size 1920x1080 \
            -i "$DISPLAY" -t "$SECONDS_" -c:v libx264 -preset "$PRESET" -tune zerolatency -profile:v high \
            -b:v "$RATE" -g $((2 * FPS)) -bf 0 -pix_fmt yuv420p "$WORK/ffmpeg-$name.mp4")
        rm -f "$WORK/ours-$name.mp4" "$WORK/ffmpeg-$name.mp4"
        echo "ours $OURS" >>"$WORK/runs-$name"
        echo "ffmpeg $THEIRS" >>"$WORK/runs-$name"
        echo "$name: recorder $OURS; ffmpeg cpu $THEIRS s"
    done
    summary "$name" "$WORK/runs-$name"
    echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
done
