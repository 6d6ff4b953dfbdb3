// The editor's two heavy jobs, each against its baseline, in one run:
// - committing an edit of a 5120 x 2880 capture (50 marks, 5 of them pixelate) into its file,
//   through the store, against the PNG encoder alone on the same pixels. Goal: commit ≤ 1.5 ×
//   the encoder;
// - removing the background of a 12 MP photo-like image, end to end from its file, against one
//   full-size cv::grabCut of 5 iterations on the same pixels. Goal: removal ≤ 0.25 × grabCut.
// Prints the medians and their ratios after the runs; run it pinned (taskset -c 0,1) to see
// what two cores give.

#include "DesktopPicture.h"
#include "app/editor/AnnotationRenderer.h"
#include "app/editor/BackgroundRemover.h"
#include "app/editor/CaptureEditing.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/imageio/PngWriter.h"
#include "platform/notifications/NotificationCenter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kivano;

namespace {

// Times four jobs with hand-held clocks and compares them once all have run. Each benchmark
// reports its seconds as the iteration's manual time and also appends them to one of the vectors
// below, which main reduces to medians and ratios. The commit and encoder runs draw the same marks
// over the same desktop picture. The removal and grabCut runs both read the photo that main
// writes, so that file must exist before the benchmarks start.
const QSize kSize(5120, 2880);
constexpr qint64 kScale = 2;

std::vector<double> commitSeconds;
// Argument 0 of EncodeSamePixels5K fills this vector, and argument 1 fills writeSeconds.
std::vector<double> encodeSeconds;
std::vector<double> writeSeconds;

const QSize kPhotoSize(4000, 3000);
// Set by main before the benchmarks run; the file lives only as long as main's scratch folder.
QString photoPath;
std::vector<double> removalSeconds;
std::vector<double> grabCutSeconds;

Annotation mark(Annotation::Kind kind, QPointF start, QPointF end, int index)
{
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    // The index wraps around the palette, so a mark's number can exceed the count of colours.
    a.color = RGBAColor::palette()[index % RGBAColor::palette().size()];
    a.lineWidth = 8;
    a.fontSize = 48;
    return a;
}

// 50 marks spread over the picture: 5 pixelate areas, and arrows, boxes, ellipses, pen strokes,
// highlights, texts and counters.
QList<Annotation> marks()
{
    QList<Annotation> list;
    // Each area is 600 x 400 and starts 900 further right; the last spans x 3900 to 4500, inside
    // the 5120 width.
    for (int i = 0; i < 5; ++i)
        list.append(mark(Annotation::Kind::pixelate, {300.0 + 900 * i, 2200}, {900.0 + 900 * i, 2600}, i));
    const Annotation::Kind kinds[] = {Annotation::Kind::arrow, Annotation::Kind::rectangle, Annotation::Kind::ellipse,
                                      Annotation::Kind::pen, Annotation::Kind::highlight, Annotation::Kind::text,
                                      Annotation::Kind::counter};
    // Nine columns by five rows. The last mark, i = 44, is in column 8 and row 4, so it starts at
    // (4520, 1720) and ends at (4940, 1980), above the pixelate areas that begin at y 2200.
    for (int i = 0; i < 45; ++i) {
        const QPointF at(200 + (i % 9) * 540.0, 200 + (i / 9) * 380.0);
        Annotation a = mark(kinds[i % 7], at, at + QPointF(420, 260), i);
        if (a.kind == Annotation::Kind::pen || a.kind == Annotation::Kind::highlight) {
            QList<QPointF> points;
            // A wave of 120 points reaching 416.5 across, close to the 420 width of the other
            // marks, and swinging 80 up and down.
            for (int k = 0; k < 120; ++k)
                points.append(at + QPointF(k * 3.5, 80 * std::sin(k / 12.0)));
            a.points = Annotation::makePoints(points);
        }
        if (a.kind == Annotation::Kind::text)
            a.text = QStringLiteral("Note %1 메모").arg(i);
        if (a.kind == Annotation::Kind::counter)
            a.number = i;
        list.append(a);
    }
    return list;
}

// Takes a copy, so sorting leaves the caller's vector in run order. Seven values give the one at
// index 3, and an even count gives the upper of the two middle ones. An empty vector gives 0,
// which main reads as "not measured".
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A store holding one 2× capture of a desktop, its original already kept by a first commit;
// the base is the editor's, the canvas renderer's form of the opened image.
struct EditedCapture {
    // Members are destroyed in reverse order, so the store goes before the notification center it
    // points to, and the folder is removed last.
    QTemporaryDir dir;
    NotificationCenter center;
    std::unique_ptr<CaptureStore> store;
    QImage picture = bench::desktopPicture(kSize);
    // Built from picture, which must therefore stay declared before it.
    QImage base = AnnotationRenderer(picture).base();
    CaptureItem item;
    EditDocument document{marks(), {}};

    EditedCapture()
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(dir.path() + "/Kivano", std::move(environment));
        const QString file = store->files().capturesDirectory() + "/Kivano 2026-03-05 at 14.07.00@2x.png";
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(PngWriter::encode(picture, double(kScale)));
        // Closing flushes the buffered bytes, so the intake finds the whole PNG on its path.
        out.close();
        // A refused file leaves a default item, whose null id CommitEdit5K checks before it times
        // anything.
        item = store->intake().add(file, QStringLiteral("Terminal")).value_or(CaptureItem{});
        CaptureEditing(*store).preserveOriginal(item);
    }
};

void CommitEdit5K(benchmark::State& state)
{
    // Built outside the loop, so drawing the desktop, the first encoding and the first keeping of
    // the original stay out of the timing.
    EditedCapture capture;
    if (capture.item.id.isNull()) {
        state.SkipWithError("no capture");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CaptureEditing editing(*capture.store);
        // A result that tests true means failure here, hence the negation. The call is timed
        // because it belongs to the commit.
        const bool kept = !editing.preserveOriginal(capture.item);
        if (!kept || !editing.apply(capture.document, capture.item, capture.base, QImage())) {
            state.SkipWithError("commit failed");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        commitSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

// The encoder alone, and (for comparison) the encoder writing its file durably as a commit does.
void EncodeSamePixels5K(benchmark::State& state)
{
    // Rendered once before the loop, so the timings cover only the PNG work and not the drawing of
    // the marks.
    const QImage drawn = AnnotationRenderer(bench::desktopPicture(kSize)).render(marks()).value_or(QImage());
    QTemporaryDir dir;
    const bool toFile = state.range(0) == 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (toFile)
            PngWriter::write(drawn, dir.filePath("drawn.png"), double(kScale));
        else
            benchmark::DoNotOptimize(PngWriter::encode(drawn, double(kScale)));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        (toFile ? writeSeconds : encodeSeconds).push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

// A textured subject (body and head) over a sky-like gradient with grain.
QImage photo()
{
    QImage image(kPhotoSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, kPhotoSize.width(), kPhotoSize.height());
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(170, 205, 240));
    painter.fillRect(image.rect(), sky);
    // From here shapes use a 240 x 160 grid, with one unit 16.67 pixels wide and 18.75 high. The
    // sky is filled earlier because its rectangle is in pixels.
    painter.scale(kPhotoSize.width() / 240.0, kPhotoSize.height() / 160.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(225, 130, 45));
    painter.drawEllipse(QRectF(80, 60, 90, 70));
    painter.drawEllipse(QRectF(100, 30, 40, 40));
    painter.setBrush(QColor(150, 60, 20));
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QRectF(95 + (i % 4) * 15, 70 + (i / 4) * 16, 8, 6));
    painter.end();
    // The fixed seed gives the same grain in every run, which keeps the input the same from run to
    // run.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The upper bound is exclusive, so grain runs from -8 to 8. One value shifts all three
            // channels, changing brightness more than hue, and the clamp keeps a channel from
            // wrapping.
            const int grain = random.bounded(-8, 9);
            row[x] = qRgb(std::clamp(qRed(row[x]) + grain, 0, 255), std::clamp(qGreen(row[x]) + grain, 0, 255),
                          std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
    return image;
}

void BackgroundRemoval12MP(benchmark::State& state)
{
    InProcessMediaCalls media;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The callback sets both flags by reference, so this scope must not be left before the
        // answer. A failed removal also answers; only cutOut tells the two apart.
        bool answered = false;
        bool cutOut = false;
        BackgroundRemover::removeBackground(
            photoPath,
            [&](const BackgroundRemover::Outcome& outcome) {
                answered = true;
                cutOut = outcome.kind == BackgroundRemover::Outcome::Kind::image;
            },
            media.standardSegmenter());
        // Events are processed here until the callback has run; an answer given during the call
        // itself skips the loop.
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (!cutOut) {
            state.SkipWithError("no cut-out");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        removalSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

void FullSizeGrabCut12MP(benchmark::State& state)
{
    const QImage rgb = QImage(photoPath).convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the image's pixels without copying, so rgb must outlive it. The row
    // stride is passed because QImage may pad its rows.
    const cv::Mat image(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    // For 4000 x 3000 this is 3680 x 2760 at (160, 120). grabCut takes everything outside it as
    // certain background.
    const cv::Rect inner(rgb.width() / 25, rgb.height() / 25, rgb.width() * 23 / 25, rgb.height() * 23 / 25);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Fresh matrices make each cut start from the rectangle, not from an earlier result.
        cv::Mat mask, background, foreground;
        cv::grabCut(image, mask, inner, background, foreground, 5, cv::GC_INIT_WITH_RECT);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        grabCutSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

} // namespace

// Manual time makes the library report the seconds set in the loop.
BENCHMARK(CommitEdit5K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(EncodeSamePixels5K)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BackgroundRemoval12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// One full-size cut takes many minutes.
BENCHMARK(FullSizeGrabCut12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Must precede the application object, which chooses its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    photoPath = scratch.filePath(QStringLiteral("photo.png"));
    if (!photo().save(photoPath)) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double commit = median(commitSeconds);
    const double encode = median(encodeSeconds);
    const double write = median(writeSeconds);
    // A benchmark left out by a filter has a median of 0, so its comparison is not printed and no
    // division by zero occurs.
    if (commit > 0 && encode > 0 && write > 0)
        std::printf("median commit %.0f ms, median PNG encoding %.0f ms, ratio %.3f (goal <= 1.5); "
                    "encoding and writing the file %.0f ms, ratio %.3f\n",
                    commit * 1000, encode * 1000, commit / encode, write * 1000, commit / write);
    const double removal = median(removalSeconds);
    const double grabCut = median(grabCutSeconds);
    if (removal > 0 && grabCut > 0)
        std::printf("median removal %.0f ms, median full-size grabCut %.0f ms, ratio %.3f (goal <= 0.25)\n",
                    removal * 1000, grabCut * 1000, removal / grabCut);
    return 0;
}
