// Text recognition of a 1920 x 1080 screenshot of a mixed Korean and English desktop: our
// recogniser with a warm engine (and a cold one, for the record) against the whole process of
// `tesseract shot.png stdout -l kor+eng` on the same picture, with one accuracy scorer for both.
// Run through ocr_vs_tesseract.sh, which sets OMP_THREAD_LIMIT=1 for both sides.

#include "OffscreenMain.h"
#include "platform/vision/TextRecognizer.h"
#include "support/TextFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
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
    TextRecognizer::recognizeSync(desktop().image, desktop().scale); // the engine starts here
    QString text;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        text = TextRecognizer::recognizeSync(desktop().image, desktop().scale).text;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["accuracy"] = test::characterAccuracy(desktop().lines, text);
}

void OursColdEngine(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A new thread makes a new engine.
        std::thread([] { TextRecognizer::recognizeSync(desktop().image, desktop().scale); }).join();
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
