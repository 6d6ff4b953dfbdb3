// Records the whole first screen with the program's own recorder for a number of seconds and
// prints what it cost: CPU seconds (user + system) and why ticks gave no frame. Run under
// bench/record_vs_ffmpeg.sh, which compares it with FFmpeg's x11grab.
//   ScreenRecorder_bench SECONDS FPS OUTPUT.mp4
#include "platform/media/ScreenRecorder.h"
#include "platform/screens/Screens.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace kivano;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SECONDS FPS OUTPUT.mp4\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const Screen screen = Screens::list().first();
    ScreenRecorder::Options options{.fps = std::atoi(argv[2]), .showsCursor = true};
    auto made = ScreenRecorder::make(screen, QRectF(QPointF(), screen.size()), options, QString::fromLocal8Bit(argv[3]));
    if (!made)
        return 1;
    ScreenRecorder& recorder = **made;
    const double before = cpuSeconds();
    int status = 1;
    recorder.start([&](std::optional<ScreenRecorder::RecorderError> error) {
        if (error) {
            std::fprintf(stderr, "%s\n", qPrintable(error->description()));
            app.exit(1);
            return;
        }
        QTimer::singleShot(seconds * 1000, [&] {
            const ScreenRecorder::Drops drops = recorder.drops();
            recorder.stop([&, drops](std::optional<ScreenRecorder::Result> result) {
                std::printf("{\"cpu\": %.3f, \"ticks\": %lld, \"grabs\": %lld, \"late_ticks\": %lld, "
                            "\"failed_grabs\": %lld, \"encoder_busy\": %lld, \"failed_pictures\": %lld, "
                            "\"frames_written\": %lld}\n",
                            cpuSeconds() - before, drops.ticks, drops.frames, drops.lateTicks, drops.failedGrabs,
                            drops.encoderBusy, drops.failedPictures, result ? result->frameCount : -1LL);
                status = result ? 0 : 1;
                app.exit(status);
            });
        });
    });
    app.exec();
    return status;
}
