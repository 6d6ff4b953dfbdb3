// Committing an edit of a 5120 x 2880 capture (50 marks, 5 of them pixelate) into its file,
// through the store, against the PNG encoder alone on the same pixels. Goal: commit ≤ 1.5 ×
// the encoder. Prints the medians and their ratio after the runs; run it pinned
// (taskset -c 0,1) to see what two cores give.

#include "DesktopPicture.h"
#include "app/editor/AnnotationRenderer.h"
#include "app/editor/CaptureEditing.h"
#include "app/store/CaptureStore.h"
#include "platform/imageio/PngWriter.h"
#include "platform/notifications/NotificationCenter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kivano;

namespace {

const QSize kSize(5120, 2880);
constexpr qint64 kScale = 2;

std::vector<double> commitSeconds;
std::vector<double> encodeSeconds;
std::vector<double> writeSeconds;

Annotation mark(Annotation::Kind kind, QPointF start, QPointF end, int index)
{
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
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
    for (int i = 0; i < 5; ++i)
        list.append(mark(Annotation::Kind::pixelate, {300.0 + 900 * i, 2200}, {900.0 + 900 * i, 2600}, i));
    const Annotation::Kind kinds[] = {Annotation::Kind::arrow, Annotation::Kind::rectangle, Annotation::Kind::ellipse,
                                      Annotation::Kind::pen, Annotation::Kind::highlight, Annotation::Kind::text,
                                      Annotation::Kind::counter};
    for (int i = 0; i < 45; ++i) {
        const QPointF at(200 + (i % 9) * 540.0, 200 + (i / 9) * 380.0);
        Annotation a = mark(kinds[i % 7], at, at + QPointF(420, 260), i);
        if (a.kind == Annotation::Kind::pen || a.kind == Annotation::Kind::highlight) {
            QList<QPointF> points;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A store holding one 2× capture of a desktop, its original already kept by a first commit;
// the base is the editor's, the canvas renderer's form of the opened image.
struct EditedCapture {
    QTemporaryDir dir;
    NotificationCenter center;
    std::unique_ptr<CaptureStore> store;
    QImage picture = bench::desktopPicture(kSize);
    QImage base = AnnotationRenderer(picture).base();
    CaptureItem item;
    EditDocument document{marks(), {}};

    EditedCapture()
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(dir.path() + "/Kivano", std::move(environment));
        const QString file = store->capturesDirectory() + "/Kivano 2026-03-05 at 14.07.00@2x.png";
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(PngWriter::encode(picture, double(kScale)));
        out.close();
        item = store->add(file, QStringLiteral("Terminal")).value_or(CaptureItem{});
        CaptureEditing(*store).preserveOriginal(item);
    }
};

void CommitEdit5K(benchmark::State& state)
{
    EditedCapture capture;
    if (capture.item.id.isNull()) {
        state.SkipWithError("no capture");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CaptureEditing editing(*capture.store);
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

} // namespace

BENCHMARK(CommitEdit5K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(EncodeSamePixels5K)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double commit = median(commitSeconds);
    const double encode = median(encodeSeconds);
    const double write = median(writeSeconds);
    if (commit > 0 && encode > 0 && write > 0)
        std::printf("median commit %.0f ms, median PNG encoding %.0f ms, ratio %.3f (goal <= 1.5); "
                    "encoding and writing the file %.0f ms, ratio %.3f\n",
                    commit * 1000, encode * 1000, commit / encode, write * 1000, commit / write);
    return 0;
}
