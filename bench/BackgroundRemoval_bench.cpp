// Background removal of a 12 MP photo-like image, end to end from its file, against one
// full-size cv::grabCut of 5 iterations on the same pixels. Goal: removal ≤ 0.25 × grabCut.
// Prints the medians and their ratio after the runs.

#include "app/editor/BackgroundRemover.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace kivano;

const QSize kSize(4000, 3000);
// Set by main before the benchmarks run; both of them read the picture from this path.
QString picturePath;
// Each benchmark appends the seconds of its finished iterations here, and main takes the medians
// once all runs are over.
std::vector<double> removalSeconds;
std::vector<double> grabCutSeconds;

// A textured subject (body and head) over a sky-like gradient with grain.
QImage photo()
{
    QImage image(kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, kSize.width(), kSize.height());
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(170, 205, 240));
    painter.fillRect(image.rect(), sky);
    // The subject is laid out on a 240 x 160 grid, so the body of 90 x 70 units becomes 1500 x
    // 1312.5 pixels. The sky is filled before the scaling because its gradient is given in pixels.
    painter.scale(kSize.width() / 240.0, kSize.height() / 160.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(225, 130, 45));
    painter.drawEllipse(QRectF(80, 60, 90, 70));
    painter.drawEllipse(QRectF(100, 30, 40, 40));
    painter.setBrush(QColor(150, 60, 20));
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QRectF(95 + (i % 4) * 15, 70 + (i / 4) * 16, 8, 6));
    // Painting has to end before the loop below writes to the pixels directly.
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The upper bound is exclusive, giving -8 to 8. One value shifts all three channels,
            // which changes brightness and hardly the hue, and the fixed seed repeats the grain in
            // every run.
            const int grain = random.bounded(-8, 9);
            row[x] = qRgb(std::clamp(qRed(row[x]) + grain, 0, 255), std::clamp(qGreen(row[x]) + grain, 0, 255),
                          std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
    return image;
}

// Takes a copy because it sorts. An even count yields the upper of the two middle values, and an
// empty list yields 0, which main reads as no result.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BackgroundRemoval12MP(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        bool cutOut = false;
        // The callback writes to locals by reference, so the iteration must not be left before it
        // has been called. The loop below turns the event loop until then.
        BackgroundRemover::removeBackground(picturePath, [&](const BackgroundRemover::Outcome& outcome) {
            answered = true;
            cutOut = outcome.kind == BackgroundRemover::Outcome::Kind::image;
        });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // A failed removal ends the benchmark before its time is stored, which keeps it out of the
        // median.
        if (!cutOut) {
            state.SkipWithError("no cut-out");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        removalSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

void FullSizeGrabCut(benchmark::State& state)
{
    const QImage rgb = QImage(picturePath).convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the pixels of rgb without copying, so rgb must outlive it. The row length
    // is passed along because QImage pads rows to four bytes.
    const cv::Mat image(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    // Leaves a border of 4 % on each side: 160 and 120 pixels here, around 3680 x 2760. grabCut
    // takes everything outside the rectangle as certain background.
    const cv::Rect inner(rgb.width() / 25, rgb.height() / 25, rgb.width() * 23 / 25, rgb.height() * 23 / 25);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        cv::Mat mask, background, foreground;
        cv::grabCut(image, mask, inner, background, foreground, 5, cv::GC_INIT_WITH_RECT);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        grabCutSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BackgroundRemoval12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FullSizeGrabCut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    picturePath = scratch.filePath(QStringLiteral("photo.png"));
    if (!photo().save(picturePath)) {
        std::fprintf(stderr, "cannot write the picture\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double removal = median(removalSeconds);
    const double grabCut = median(grabCutSeconds);
    // A benchmark left out by a filter has a median of 0; the check then skips the line and avoids
    // dividing by zero.
    if (removal > 0 && grabCut > 0)
        std::printf("median removal %.0f ms, median full-size grabCut %.0f ms, ratio %.3f (goal <= 0.25)\n",
                    removal * 1000, grabCut * 1000, removal / grabCut);
    return 0;
}
