#include "core/stack/StackLayout.h"

#include <benchmark/benchmark.h>

// The layout runs on every store change, settings change and screen change.
static void BM_StackLayout(benchmark::State& state)
{
    QList<QSize> sizes;
    for (int i = 0; i < state.range(0); ++i)
        sizes.append(i % 3 ? QSize(1920, 1080) : QSize(800, 1200));
    for (auto _ : state)
        benchmark::DoNotOptimize(kivano::StackLayout::make(QRectF(0, 0, 1920, 1050), false, 224, sizes));
}
BENCHMARK(BM_StackLayout)->Arg(10)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
