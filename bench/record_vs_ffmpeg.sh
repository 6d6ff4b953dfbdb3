#!/bin/sh
# Records one 1920 x 1080 Xvfb for 20 s at 60 fps with the program's recorder and with FFmpeg's
# x11grab + libx264 (our preset, rate, key-frame interval, no B-frames), on (a) a desktop with a
# small clock ticking each second and (b) a full-screen scene that pans 120 times a second, so
# that every tick has a new picture. The X server, the scene and both recorders are pinned to the
# same cores (CORES, default "0,1"). Each scene is recorded RUNS times by each; prints every run,
# then the medians of CPU seconds (user + system), of CPU per written frame, their ratios, the
# drops (the recorder's by cause; for both, ticks without a written frame) and how many written
# frames differ from the one before (by hashing the decoded frames), with the machine's load.
# HOGS busy loops (default 0) pinned to the same cores compete with both recorders throughout.
#   bench/record_vs_ffmpeg.sh [BUILD_DIR] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_=${2:-20}
RUNS=${3:-3}
HOGS=${HOGS:-0}
FPS=60
cmake --build "$BUILD" --target ScreenRecorder_bench ticking-scene >/dev/null
BENCH="$BUILD/bench/ScreenRecorder_bench"
. bench/private_xvfb.sh
private_xvfb 1920x1080
export PULSE_SERVER=unix:/nonexistent QT_QPA_PLATFORM=xcb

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

SCENE=""
scene() {
    [ -n "$SCENE" ] && kill "$SCENE" 2>/dev/null || true
    case "$1" in
    clock) taskset -c "$CORES" ffplay -loglevel quiet -noborder -left 1700 -top 20 -f lavfi "testsrc=s=160x90:r=1" \
        >/dev/null 2>&1 & ;;
    ticking) taskset -c "$CORES" "$BUILD/bench/ticking-scene" $((2 * FPS)) & ;;
    esac
    SCENE=$!
    PIDS="$PIDS $SCENE"
    sleep 2
}

for _ in $(seq "$HOGS"); do
    taskset -c "$CORES" sh -c 'while :; do :; done' &
    PIDS="$PIDS $!"
done

# The frames of a movie and how many of them differ from the one before, as "FRAMES CHANGED":
# the decoded frames are hashed, so a repeated picture shows whatever the encoder made of it.
frames_of() {
    ffmpeg -loglevel error -i "$1" -fps_mode passthrough -f framemd5 - | awk '!/^#/ { n++; if ($NF != last) changed++; last = $NF }
        END { print n + 0, (changed > 0 ? changed - 1 : 0) }'
}

# Medians over the runs of one scene, read from its file of "ours JSON FRAMES CHANGED" and
# "ffmpeg SECONDS FRAMES CHANGED" lines.
summary() {
    python3 - "$1" "$2" "$((SECONDS_ * FPS))" <<'PY'
import json, statistics, sys
name, ours, theirs, ticks = sys.argv[1], [], [], int(sys.argv[3])
for line in open(sys.argv[2]):
    kind, _, rest = line.partition(" ")
    head, frames, changed = rest.rsplit(" ", 2)
    run = json.loads(head) if kind == "ours" else {"cpu": float(head)}
    run.update(frames=int(frames), changed=int(changed))
    (ours if kind == "ours" else theirs).append(run)
med = lambda runs, f: statistics.median(f(run) for run in runs)
cpu, ffmpeg = med(ours, lambda r: r["cpu"]), med(theirs, lambda r: r["cpu"])
per = lambda r: 1000 * r["cpu"] / max(1, r["frames"])
ours_per, theirs_per = med(ours, per), med(theirs, per)
print(f"{name}: median cpu recorder {cpu:.2f} s, ffmpeg {ffmpeg:.2f} s, ratio {cpu / ffmpeg:.3f}")
print(f"{name}: median cpu per written frame recorder {ours_per:.2f} ms, ffmpeg {theirs_per:.2f} ms, "
      f"ratio {ours_per / theirs_per:.3f}")
drops = {key: [run[key] for run in ours] for key in ("late_ticks", "failed_grabs", "encoder_busy", "failed_pictures")}
print(f"{name}: recorder drops by cause per run: " + ", ".join(f"{key} {values}" for key, values in drops.items()))
# The recorder counts its own ticks; FFmpeg's are the ones of the recorded length. FFmpeg writes a
# frame for every tick, repeating the last picture for a tick it missed, so where the scene
# changes every tick its missed ticks are those whose frame did not change.
for who, runs in (("recorder", ours), ("ffmpeg", theirs)):
    due = [r.get("ticks", ticks) for r in runs]
    print(f"{name}: {who} frames written {[r['frames'] for r in runs]} of ticks {due} "
          f"(drops {[d - r['frames'] for d, r in zip(due, runs)]}), "
          f"changed from the one before {[r['changed'] for r in runs]} "
          f"(ticks without a new picture {[d - r['changed'] - 1 for d, r in zip(due, runs)]})")
PY
}

for name in clock ticking; do
    scene "$name"
    echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg), $HOGS busy loop(s) on cores $CORES"
    for _ in $(seq "$RUNS"); do
        OURS=$(taskset -c "$CORES" "$BENCH" "$SECONDS_" "$FPS" "$WORK/ours-$name.mp4" 2>>"$WORK/recorder.log")
        THEIRS=$(cpu_of taskset -c "$CORES" ffmpeg -y -loglevel error -f x11grab -framerate "$FPS" -video_size 1920x1080 \
            -i "$DISPLAY" -t "$SECONDS_" -c:v libx264 -preset "$PRESET" -tune zerolatency -profile:v high \
            -b:v "$RATE" -g $((2 * FPS)) -bf 0 -pix_fmt yuv420p "$WORK/ffmpeg-$name.mp4")
        OURS_FRAMES=$(frames_of "$WORK/ours-$name.mp4")
        THEIR_FRAMES=$(frames_of "$WORK/ffmpeg-$name.mp4")
        rm -f "$WORK/ours-$name.mp4" "$WORK/ffmpeg-$name.mp4"
        echo "ours $OURS $OURS_FRAMES" >>"$WORK/runs-$name"
        echo "ffmpeg $THEIRS $THEIR_FRAMES" >>"$WORK/runs-$name"
        echo "$name: recorder $OURS, frames and changed $OURS_FRAMES; ffmpeg cpu $THEIRS s, frames and changed $THEIR_FRAMES"
    done
    summary "$name" "$WORK/runs-$name"
    echo "$name: load $(cut -d' ' -f1-3 /proc/loadavg)"
done
