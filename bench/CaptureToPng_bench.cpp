// Capture request to the indexed PNG for one 3840 x 2160 monitor, against the whole process of
// `scrot -o` on the same screen; and the PNG's size against libpng's default settings.
// Run through capture_vs_scrot.sh, which starts the X server and shows the desktop picture.
//
//   CaptureToPng_bench --picture FILE flat|photo   writes that desktop-like picture and exits
//   CaptureToPng_bench --shows FILE [benchmark flags]
//       measures on $DISPLAY, which shows the picture in FILE; each side reports the share of
//       its PNG's pixels that equal the picture's

#include "DesktopPicture.h"
#include "app/capture/CaptureService.h"
#include "app/services/BusyState.h"
#include "app/shell/ProgramObjects.h"
#include "app/store/CaptureStore.h"
#include "app/services/Settings.h"
#include "platform/media/InProcessMediaCalls.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace kivano;

QTemporaryDir* scratch = nullptr;
QImage shownPicture;

// Sleeps in the event loop as the program does between events: a loop that polls would take
// one of the two cores the capture runs on.
bool waitForItems(qsizetype count)
{
    const QDeadlineTimer deadline(10000);
    QTimer wake; // lets the loop see the deadline when nothing else arrives
    wake.start(100);
    while (CaptureStore::shared().items().size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A full-screen capture, stored: false when none came.
bool captureFullScreen()
{
    const qsizetype before = CaptureStore::shared().items().size();
    CaptureService::shared().capture(CaptureMode::fullscreen);
    return waitForItems(before + 1);
}

QString lastCapture()
{
    return CaptureStore::shared().files().fileURL(CaptureStore::shared().items().last());
}

// The share of the pixels of `png` equal to the picture on the screen (the pointer may cover a few).
double pictureMatch(const QImage& png)
{
    if (png.size() != shownPicture.size())
        return 0;
    const QImage words = png.convertToFormat(QImage::Format_RGB32);
    qint64 equal = 0;
    for (int y = 0; y < words.height(); ++y) {
        const auto* got = reinterpret_cast<const QRgb*>(words.constScanLine(y));
        const auto* want = reinterpret_cast<const QRgb*>(shownPicture.constScanLine(y));
        for (int x = 0; x < words.width(); ++x)
            equal += qRgb(qRed(got[x]), qGreen(got[x]), qBlue(got[x])) == want[x];
    }
    return double(equal) / (double(words.width()) * words.height());
}

// The file's size, its picture's and how much of it is the picture shown, so the script can
// tell it measured the screen it claims.
void describe(benchmark::State& state, const QString& png)
{
    const QImage image = QImageReader(png).read();
    state.counters["png_bytes"] = double(QFileInfo(png).size());
    state.counters["png_width"] = image.width();
    state.counters["png_height"] = image.height();
    state.counters["picture_match"] = pictureMatch(image);
}

void CaptureRequestToIndexedPng(benchmark::State& state)
{
    Settings::shared().setPlaySound(false);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!captureFullScreen()) {
            state.SkipWithError("no capture was stored");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    describe(state, lastCapture());
}

void ScrotWholeProcess(benchmark::State& state)
{
    const QString out = scratch->filePath(QStringLiteral("scrot.png"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess scrot;
        scrot.start(QStringLiteral("/usr/bin/scrot"), {QStringLiteral("-o"), out});
        if (!scrot.waitForFinished(30000) || scrot.exitCode() != 0) {
            state.SkipWithError("scrot failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    describe(state, out);
}

// What libpng writes with its default compression and filter choice (what Qt's writer does).
QByteArray libpngDefault(const QImage& image)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), qsizetype(size));
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(png, rgb.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Runs in any order among the others: it takes a capture of its own when none was made yet.
void LibpngDefaultSize(benchmark::State& state)
{
    Settings::shared().setPlaySound(false);
    if (CaptureStore::shared().items().isEmpty() && !captureFullScreen()) {
        state.SkipWithError("no capture was stored");
        return;
    }
    const QImage image = QImageReader(lastCapture()).read();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = libpngDefault(image).size();
    state.counters["png_bytes"] = double(bytes);
}

} // namespace

BENCHMARK(CaptureRequestToIndexedPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScrotWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LibpngDefaultSize)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--picture") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const bool photo = std::strcmp(argv[3], "photo") == 0;
        if (!photo && std::strcmp(argv[3], "flat") != 0)
            return 64;
        const QImage picture = kivano::bench::desktopPicture(
            QSize(3840, 2160), photo ? kivano::bench::Wallpaper::photo : kivano::bench::Wallpaper::flat);
        return picture.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc < 3 || std::strcmp(argv[1], "--shows") != 0) {
        std::fprintf(stderr, "usage: CaptureToPng_bench --picture FILE flat|photo | --shows FILE [benchmark flags]\n");
        return 64;
    }
    const QString shown = QString::fromLocal8Bit(argv[2]);
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    QTemporaryDir home;
    scratch = &home;
    // A private store and settings, so the benchmark leaves the user's captures alone.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    InProcessMediaCalls media;
    BusyState busy;
    ProgramObjects::makeFrom({media, busy});
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    shownPicture = QImage(shown).convertToFormat(QImage::Format_RGB32);
    if (shownPicture.isNull()) {
        std::fprintf(stderr, "cannot read the picture %s\n", qPrintable(shown));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
