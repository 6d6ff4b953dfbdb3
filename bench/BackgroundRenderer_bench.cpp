// Capture backgrounds at 3840 x 2160: drawing each kind into the whole rectangle (the editor's
// preview redraws it, so one frame at 60 Hz, 16.7 ms, is the budget), and composing a 4K
// capture onto its background with rounded corners and the soft shadow.

#include "DesktopPicture.h"
#include "OffscreenMain.h"
#include "core/capture/BackgroundRenderer.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace kivano;
using Kind = CaptureBackground::Kind;

const QSize k4K(3840, 2160);

void DrawBackground(benchmark::State& state)
{
    const CaptureBackground style{Kind(state.range(0)), 2, 1};
    const QImage wallpaper = bench::desktopPicture(QSize(2560, 1440));
    QImage canvas(k4K, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&canvas);
        BackgroundRenderer::drawBackground(painter, canvas.rect(), style, wallpaper);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.SetLabel(CaptureBackground::kindText(style.kind).toStdString());
}

void Compose(benchmark::State& state)
{
    const QImage capture = bench::desktopPicture(k4K).convertToFormat(QImage::Format_RGB32);
    const CaptureBackground style{Kind::gradient, 1, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(BackgroundRenderer::compose(capture, style, 2));
}

} // namespace

BENCHMARK(DrawBackground)->DenseRange(int(Kind::wallpaper), int(Kind::solid))->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Compose)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
