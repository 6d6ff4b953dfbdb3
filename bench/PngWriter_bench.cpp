// The PNG encoder alone on a 3840 x 2160 desktop-like picture: time and size. Run it pinned
// (taskset -c 0,1) to see what two cores give.

#include "DesktopPicture.h"
#include "OffscreenMain.h"
#include "platform/imageio/PngWriter.h"

#include <benchmark/benchmark.h>

namespace {

void EncodeDesktopPng(benchmark::State& state)
{
    const QImage picture = kivano::bench::desktopPicture(QSize(3840, 2160));
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = kivano::PngWriter::encode(picture, 1).size();
    state.counters["png_bytes"] = double(bytes);
}

} // namespace

BENCHMARK(EncodeDesktopPng)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
