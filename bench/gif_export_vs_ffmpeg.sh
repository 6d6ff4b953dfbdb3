#!/bin/sh
# Compares the program's exports with the ffmpeg command line, both pinned to the same two cores
# (CORES, default "0,1"), each timed RUNS times (default 3), the two sides by turns, and reported
# as medians:
#  (a) a GIF of 120 frames (25 fps) of an 800 x 600 scrolling UI page made with libx264: wall time
#      against ffmpeg's two passes (palettegen, then paletteuse, defaults), file size, and SSIM of
#      each GIF to the source (ffmpeg's ssim filter). Goals: time <= 0.5x, size <= 1x, SSIM >= its.
#  (b) a 60 s 1080p30 H.264 + AAC movie (key frame every 2 s, BT.709, as recordings are): the cut
#      10.5-50.5 s re-encoded with sound, against ffmpeg with the same x264 and AAC settings, and
#      the cut 10-50 s from a key frame, copied, against ffmpeg -c copy. Goals: time <= 1.0x.
# Times are whole processes (start-up included on both sides); the export alone is the time the
# program's export call took inside a program already running, as in the application. After the
# runs the script checks that each side wrote what it claims: GIFs of 120 frames of 800 x 600,
# cuts of 40 s with picture and sound, the key-frame cut copied.
#   bench/gif_export_vs_ffmpeg.sh [BUILD_DIR]        (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-3}
cmake --build "$BUILD" --target VideoExport_bench >/dev/null
BENCH="$(pwd)/$BUILD/bench/VideoExport_bench"
. bench/private_xvfb.sh
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
FF="ffmpeg -nostdin -y -hide_banner -loglevel error"

# Wall seconds of a command pinned to the cores, whole process, and the export's own seconds when
# the command reports them (the benchmark program does; for ffmpeg both are the whole process).
timed() {
    python3 - "$CORES" "$@" <<'PY'
import json, subprocess, sys, time
began = time.monotonic()
done = subprocess.run(["taskset", "-c", sys.argv[1]] + sys.argv[2:], stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL, text=True)
wall = time.monotonic() - began
if done.returncode != 0:
    sys.exit(f"failed: {' '.join(sys.argv[2:])}")
inner = json.loads(done.stdout)["seconds"] if done.stdout.strip() else wall
print(f"{wall:.3f} {inner:.3f}")
PY
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

# Medians of a file of "WHOLE ALONE" lines: whole process, then the export alone.
medians_of() {
    echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median)"
}

# Runs the shell functions $1 (ours) and $2 (ffmpeg) by turns, RUNS times each, and sets OURS_T
# and THEIRS_T to their medians.
by_turns() {
    OURS_SIDE=$1 THEIRS_SIDE=$2
    : >"$WORK/ours-times"
    : >"$WORK/theirs-times"
    interleaved "$RUNS" ours_turn theirs_turn
    OURS_T=$(medians_of "$WORK/ours-times")
    THEIRS_T=$(medians_of "$WORK/theirs-times")
}
ours_turn() { "$OURS_SIDE" >>"$WORK/ours-times"; }
theirs_turn() { "$THEIRS_SIDE" >>"$WORK/theirs-times"; }

# "WIDTHxHEIGHT FRAMES" of a picture file's first stream.
picture_of() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
        -of csv=p=0 "$1" | awk -F, '{ print $1 "x" $2, $3 }'
}

# "SECONDS STREAMS" of a movie, the seconds rounded.
movie_of() {
    ffprobe -v error -show_entries format=duration,nb_streams -of csv=p=0 "$1" |
        awk -F, '{ printf "%d %d\n", $2 + 0.5, $1 }'
}

# "ours: W s (export alone E s), ffmpeg: F s, ratio W/F (export alone E/F)"
compare() {
    set -- $1 $2
    echo "ours $1 s (the export alone $2 s), ffmpeg $3 s; ratio $(ratio "$1" "$3") (the export alone $(ratio "$2" "$3"))"
}

# SSIM ("All") of a GIF to the source movie.
ssim_of() {
    ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi "[0:v]settb=AVTB[a];[1:v]settb=AVTB[b];[a][b]ssim" \
        -f null - 2>&1 | sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p'
}

size_of() {
    stat -c %s "$1"
}

# --- (a) GIF of a scrolling UI -------------------------------------------------------------
# A tall page of list rows (avatar, title, detail line, divider) scrolled under a fixed title bar.
rows=""
for i in $(seq 0 59); do
    y=$((i * 56))
    hue=$(printf '0x%02x%02x%02x' $(((i * 53) % 200 + 40)) $(((i * 97) % 180 + 60)) $(((i * 31) % 160 + 90)))
    rows="$rows,drawbox=x=16:y=$((y + 8)):w=40:h=40:color=$hue:t=fill"
    rows="$rows,drawtext=fontfile=$FONT:x=72:y=$((y + 10)):fontsize=16:fontcolor=0x202124:text='Message $i from the team'"
    rows="$rows,drawtext=fontfile=$FONT:x=72:y=$((y + 32)):fontsize=12:fontcolor=0x5f6368:text='Preview line $i, updated $((i % 12 + 1)) hours ago'"
    rows="$rows,drawbox=x=72:y=$((y + 55)):w=712:h=1:color=0xdadce0:t=fill"
done
$FF -f lavfi -i "color=c=0xffffff:s=800x3400" -frames:v 1 -vf "${rows#,}" "$WORK/page.png"
$FF -loop 1 -framerate 25 -i "$WORK/page.png" -frames:v 120 \
    -vf "crop=800:552:0:'n*9',pad=800:600:0:48:color=0x1a73e8,drawtext=fontfile=$FONT:x=20:y=14:fontsize=18:fontcolor=white:text='Inbox'" \
    -c:v libx264 -crf 16 -pix_fmt yuv420p "$WORK/ui.mp4"

ours_gif() { timed "$BENCH" gif "$WORK/ui.mp4" "$WORK/ours.gif" 0 4.8 25 0; }
theirs_gif() {
    timed sh -c "$FF -i '$WORK/ui.mp4' -vf palettegen '$WORK/palette.png' \
        && $FF -i '$WORK/ui.mp4' -i '$WORK/palette.png' -lavfi paletteuse '$WORK/ffmpeg.gif'"
}
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
by_turns ours_gif theirs_gif
OURS_GIF=$OURS_T THEIRS_GIF=$THEIRS_T
OURS_SSIM=$(ssim_of "$WORK/ours.gif" "$WORK/ui.mp4")
THEIRS_SSIM=$(ssim_of "$WORK/ffmpeg.gif" "$WORK/ui.mp4")
echo "(a) GIF, 120 frames of 800x600 scrolling UI, cores $CORES, medians of $RUNS (whole processes)"
echo "    time: $(compare "$OURS_GIF" "${THEIRS_GIF% *}") (goal <= 0.5)"
echo "    ours:   $(size_of "$WORK/ours.gif") bytes, SSIM $OURS_SSIM"
echo "    ffmpeg: $(size_of "$WORK/ffmpeg.gif") bytes, SSIM $THEIRS_SSIM"
echo "    size ratio $(ratio "$(size_of "$WORK/ours.gif")" "$(size_of "$WORK/ffmpeg.gif")") (goal <= 1)," \
    "SSIM $(awk -v a="$OURS_SSIM" -v b="$THEIRS_SSIM" 'BEGIN { print (a >= b) ? "at least" : "below" }') ffmpeg's"
expect "our GIF (size, frames)" "$(picture_of "$WORK/ours.gif")" "800x600 120"
expect "ffmpeg's GIF (size, frames)" "$(picture_of "$WORK/ffmpeg.gif")" "800x600 120"

# --- (b) MP4 cuts of a 60 s 1080p movie ----------------------------------------------------
$FF -f lavfi -i "testsrc2=s=1920x1080:r=30:d=60" -f lavfi -i "sine=f=440:r=48000:d=60" \
    -c:v libx264 -preset veryfast -g 60 -bf 0 -pix_fmt yuv420p \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv \
    -c:a aac -b:a 160k -ac 2 "$WORK/movie.mp4"
# The settings the program encodes a 1080p30 cut with.
RATE=$((1920 * 1080 * 30 * 8 / 100))
ENCODE="-c:v libx264 -preset superfast -tune zerolatency -profile:v high -b:v $RATE -g 60 -bf 0 -pix_fmt yuv420p \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -c:a aac -b:a 160k -ac 2 -ar 48000"

ours_cut() { timed "$BENCH" mp4 "$WORK/movie.mp4" "$WORK/ours-cut.mp4" 10.5 50.5; }
theirs_cut() { timed sh -c "$FF -ss 10.5 -i '$WORK/movie.mp4' -t 40 $ENCODE -movflags +faststart '$WORK/ffmpeg-cut.mp4'"; }
ours_copy() { timed "$BENCH" mp4 "$WORK/movie.mp4" "$WORK/ours-copy.mp4" 10 50; }
theirs_copy() { timed sh -c "$FF -ss 10 -i '$WORK/movie.mp4' -t 40 -c copy -movflags +faststart '$WORK/ffmpeg-copy.mp4'"; }
by_turns ours_cut theirs_cut
OURS_CUT=$OURS_T THEIRS_CUT=$THEIRS_T
by_turns ours_copy theirs_copy
OURS_COPY=$OURS_T THEIRS_COPY=$THEIRS_T
echo "(b) 60 s 1080p30 movie, cores $CORES, medians of $RUNS (whole processes)"
echo "    re-encoded 10.5-50.5 s with sound: $(compare "$OURS_CUT" "${THEIRS_CUT% *}") (goal <= 1.0)"
echo "    copied 10-50 s from a key frame:   $(compare "$OURS_COPY" "${THEIRS_COPY% *}") (goal <= 1.0)"
for cut in ours-cut ffmpeg-cut ours-copy ffmpeg-copy; do
    expect "$cut (seconds, streams)" "$(movie_of "$WORK/$cut.mp4")" "40 2"
done
expect "the key-frame cut copied" \
    "$("$BENCH" mp4 "$WORK/movie.mp4" "$WORK/check.mp4" 10 50 2>/dev/null | grep -c '"passthrough": true')" 1
