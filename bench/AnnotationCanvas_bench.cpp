/*
 * Times painting an annotation editor at 3840 x 2160 with 500 marks on it, and picking a mark by
 * position. Two benchmarks start from the same rig, a canvas left in the middle of an arrow drag:
 * one sends mouse moves and lets the canvas paint itself, the other redraws the whole scene by
 * hand for comparison. The third calls the hit test on the same list of marks, with no canvas.
 */
#include "OffscreenMain.h"
#include "app/editor/AnnotationCanvas.h"
#include "core/capture/BackgroundRenderer.h"
#include "core/editor/CanvasEditing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace kivano;

namespace {

const QSize kSize(3840, 2160);

// Every pixel comes from its coordinates alone, which gives the same picture in each run. For
// example, pixel (300, 10) gets red 300 & 255 = 44, green 10 and blue (300 ^ 10) & 255 = 38.
QImage capture()
{
    QImage image(kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x)
            row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return image;
}

Annotation mark(Annotation::Kind kind, QPointF start, QPointF end)
{
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    // The remainder keeps the index in 0..6, which needs a palette of at least seven colours.
    // Marks of one kind share a colour.
    a.color = RGBAColor::palette()[int(kind) % 7];
    a.lineWidth = 4;
    return a;
}

// 500 marks: 100 pen strokes of 200 points, 50 texts, 10 pixelate areas, and 340 shapes.
// The first mark lies alone in the top-left corner, under nothing else.
QList<Annotation> marks()
{
    QList<Annotation> list{mark(Annotation::Kind::rectangle, {5, 5}, {60, 60})};
    for (int i = 0; i < 100; ++i) {
        // A stroke takes its shape from the points set below, hence the empty start and end.
        // Strokes are 398 wide and begin 30 apart, so neighbours overlap heavily.
        Annotation pen = mark(Annotation::Kind::pen, {}, {});
        QList<QPointF> points;
        for (int k = 0; k < 200; ++k)
            points.append({300 + 30.0 * i + k * 2, 400 + 100 * std::sin(k / 10.0 + i)});
        pen.points = Annotation::makePoints(points);
        list.append(pen);
    }
    for (int i = 0; i < 50; ++i) {
        Annotation text = mark(Annotation::Kind::text, {200.0 + 60 * i, 900.0 + 10 * i}, {});
        text.text = QStringLiteral("Label %1 텍스트").arg(i);
        text.fontSize = 36;
        list.append(text);
    }
    for (int i = 0; i < 10; ++i)
        list.append(mark(Annotation::Kind::pixelate, {200.0 + 350 * i, 1500}, {500.0 + 350 * i, 1700}));
    const Annotation::Kind shapes[] = {Annotation::Kind::arrow, Annotation::Kind::rectangle, Annotation::Kind::ellipse,
                                       Annotation::Kind::counter};
    // With the rectangle at the head of the list, 339 more shapes make 340. They fill rows of 30:
    // i = 31 is a counter in column 1 of row 1, at (410, 1090).
    for (int i = 0; i < 339; ++i) {
        const QPointF at(300 + (i % 30) * 110.0, 1000 + (i / 30) * 90.0);
        list.append(mark(shapes[i % 4], at, at + QPointF(90, 60)));
    }
    return list;
}

CaptureBackground gradient()
{
    CaptureBackground background;
    background.kind = CaptureBackground::Kind::gradient;
    return background;
}

struct DraggingCanvas {
    std::unique_ptr<AnnotationCanvas> canvas;
    QImage frame;
    QPointF position;

    DraggingCanvas()
        : canvas(std::make_unique<AnnotationCanvas>(capture(), 1.0, marks()))
    {
        canvas->resize(kSize);
        canvas->setBackground(gradient());
        frame = QImage(kSize, QImage::Format_ARGB32_Premultiplied);
        // One frame is painted before the drag begins, which keeps first-time painting work out of
        // the timed loops.
        canvas->render(&frame);
        canvas->setTool(AnnotationTool::arrow);
        position = canvas->geometry().toView({100, 100});
        // No release follows the press, so the canvas stays in the drag for as long as the rig
        // lives.
        send(QEvent::MouseButtonPress, position);
    }
    void send(QEvent::Type type, QPointF at)
    {
        // Qt reports a move with no causing button but with the held buttons set; a press names
        // the left button in both places.
        QMouseEvent event(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
};

void BM_CanvasDragFrame(benchmark::State& state)
{
    DraggingCanvas rig;
    int step = 0;
    for (auto _ : state) {
        // The x offset runs from 200 to 599 and then starts again at 200, so two moves in a row
        // never land on the same point.
        rig.send(QEvent::MouseMove, rig.position + QPointF(200 + (step++ % 400), 300));
        rig.canvas->render(&rig.frame);
    }
}
BENCHMARK(BM_CanvasDragFrame)->Unit(benchmark::kMillisecond);

// The naive frame: background, image and every mark drawn anew for each drag event.
void BM_CanvasFullRepaint(benchmark::State& state)
{
    DraggingCanvas rig;
    const CanvasGeometry g = rig.canvas->geometry();
    QImage frame(kSize, QImage::Format_ARGB32_Premultiplied);
    const Annotation draft = mark(Annotation::Kind::arrow, {100, 100}, {600, 700});
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.fillRect(frame.rect(), QColor(36, 36, 36));
        BackgroundRenderer::drawBackground(painter, g.outerRect, gradient());
        painter.drawImage(g.imageRect, rig.canvas->renderer().base());
        // The background and image rectangles are already in view coordinates, while marks are in
        // image coordinates. The transform must therefore come after the image is drawn and before
        // the marks.
        painter.translate(g.imageRect.topLeft());
        painter.scale(g.scale, g.scale);
        rig.canvas->renderer().draw(painter, rig.canvas->annotations());
        rig.canvas->renderer().draw(painter, draft);
    }
}
BENCHMARK(BM_CanvasFullRepaint)->Unit(benchmark::kMillisecond);

void BM_CanvasHitTest(benchmark::State& state)
{
    const QList<Annotation> list = marks();
    const auto measure = [](const Annotation& a) { return AnnotationRenderer::textSize(a); };
    // The point lies within the corners of the first mark, (5, 5) to (60, 60); a search from the
    // end of the list has 499 marks to pass first.
    for (auto _ : state)
        benchmark::DoNotOptimize(CanvasEditing::hitTest(list, {30, 30}, 0.5, measure));
}
BENCHMARK(BM_CanvasHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen<QApplication>(argc, argv);
}
