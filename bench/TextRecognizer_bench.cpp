// Text recognition of a 1920 x 1080 screenshot of a mixed Korean and English desktop: our
// recogniser with a warm engine (and a cold one, for the record) against the library warm in
// this process with the command's settings (automatic page segmentation, the colour pixels as
// they are) and against the whole process of `tesseract shot.png stdout -l kor+eng`, on the same
// picture, with one accuracy scorer for all. Run through ocr_vs_tesseract.sh, which sets
// OMP_THREAD_LIMIT=1 for every side.

#include "OffscreenMain.h"
#include "platform/vision/TextRecognizer.h"
#include "support/TextFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tesseract/baseapi.h>
#include <thread>

namespace {

using namespace kivano;

const test::TextFixture& desktop()
{
    static const test::TextFixture fixture = test::mixedDesktopFixture();
    return fixture;
}

QString shotFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("shot.png"));
        desktop().image.save(file);
        return file;
    }();
    return path;
}

void OursWarmEngine(benchmark::State& state)
{
    TextRecognizer::recognizeSync(desktop().image); // the engine starts here
    QString text;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        text = TextRecognizer::recognizeSync(desktop().image).text;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["accuracy"] = test::characterAccuracy(desktop().lines, text);
}

// What `tesseract` does with the picture, without starting a process or loading the models.
void TesseractWarmLibrary(benchmark::State& state)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "kor+eng") != 0) {
        state.SkipWithError("the language data could not be loaded");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    const QImage rgb = desktop().image.convertToFormat(QImage::Format_RGB888);
    const auto read = [&] {
        // The line size setting is shared with our engines, which change it; this is the default.
        api.SetVariable("textord_min_linesize", "1.25");
        api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        const std::unique_ptr<char[]> utf8(api.GetUTF8Text());
        api.Clear();
        return QString::fromUtf8(utf8.get());
    };
    read(); // as warm as our engine
    QString text;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        text = read();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["accuracy"] = test::characterAccuracy(desktop().lines, text);
    api.End();
}

void OursColdEngine(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new thread makes a new engine.
        std::thread([] { TextRecognizer::recognizeSync(desktop().image); }).join();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void TesseractWholeProcess(benchmark::State& state)
{
    const QString shot = shotFile();
    QString text;
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("/usr/bin/tesseract"), {shot, QStringLiteral("stdout"), QStringLiteral("-l"),
                                                            QStringLiteral("kor+eng")});
        process.waitForFinished(-1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        text = QString::fromUtf8(process.readAllStandardOutput());
    }
    state.counters["accuracy"] = test::characterAccuracy(desktop().lines, text);
}

} // namespace

BENCHMARK(OursWarmEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TesseractWarmLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TesseractWholeProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OursColdEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        std::fputs("run with OMP_THREAD_LIMIT=1 (see ocr_vs_tesseract.sh)\n", stderr);
        return 2;
    }
    return kivano::bench::runOffscreen(argc, argv);
}
