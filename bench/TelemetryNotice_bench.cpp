#include "OffscreenMain.h"
#include "app/install/TelemetryNotice.h"
#include "app/services/BusyState.h"
#include "app/widgets/LoginItemPanel.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace kivano;

// The notice's watcher looks every half second while it waits or shows: one look must stay far
// below a millisecond, whatever the program is doing.
static void BM_NoticeWatcherLook(benchmark::State& state)
{
    const BusyState busy;
    TelemetryNotice notice(TelemetryNotice::Services::standard(busy));
    notice.schedule(TelemetryMode::defaultOn, [] {}, [](TelemetryNoticeAnswer) {});
    notice.update(); // the first look makes and shows the panel; later ones keep it
    for (auto _ : state)
        notice.update();
    state.counters["shown"] = notice.panel() != nullptr && notice.panel()->isVisible();
}
BENCHMARK(BM_NoticeWatcherLook)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen<QApplication>(argc, argv);
}
