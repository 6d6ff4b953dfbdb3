// Exports a stretch of a movie the way the trim editor does and prints how long the export took
// (the program already running) and what came out. Run under
// bench/gif_export_vs_ffmpeg.sh, which times it against the ffmpeg command line.
//   VideoExport_bench mp4 FROM TO START END
//   VideoExport_bench gif FROM TO START END FPS [WIDTH]     (WIDTH 0 keeps the source's)
#include "platform/media/VideoExporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

using namespace kivano;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray kind = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (argc < 6 || (kind != "mp4" && kind != "gif") || (kind == "gif" && argc < 7)) {
        std::fprintf(stderr, "usage: %s mp4|gif FROM TO START END [FPS [WIDTH]]\n", argv[0]);
        return 2;
    }
    ExportOptions options;
    if (kind == "gif") {
        options.format = ExportOptions::Format::gif;
        options.gifFPS = std::atoi(argv[6]);
        options.gifWidth = argc > 7 ? std::atoi(argv[7]) : 0;
    }
    const VideoExporter::Request request{QString::fromLocal8Bit(argv[2]), std::atof(argv[4]), std::atof(argv[5]),
                                         options, 1, QString::fromLocal8Bit(argv[3])};
    QElapsedTimer clock;
    clock.start();
    const auto made = VideoExporter::exportMovie(request);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!made) {
        std::fprintf(stderr, "%s %s\n", qPrintable(made.error().description()), qPrintable(made.error().reason));
        return 1;
    }
    std::printf("{\"seconds\": %.3f, \"passthrough\": %s, \"width\": %g, \"height\": %g, \"duration\": %.3f}\n",
                seconds, made->usedPassthrough ? "true" : "false", made->pixelSize.width(), made->pixelSize.height(),
                made->duration);
    return 0;
}
