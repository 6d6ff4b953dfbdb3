// The history window over 10,000 captures hard-linked from a few 12-megapixel PNG and JPEG files:
// showing the grid until its first screen of cells is painted and until those cells have their
// pictures, alone and beside a second process that keeps a core busy (run it pinned to two
// cores: taskset -c 6,7), scrolling through every row
// (frame times, and whether any picture was decoded on the GUI thread), and the first 200
// pictures through the thumbnail workers against plain QImageReader reads on one thread.

#include "HistoryLibrary.h"
#include "HistoryPaintedCells.h"
#include "OffscreenMain.h"

#include "app/history/HistoryCell.h"
#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryGridController.h"
#include "app/history/HistoryThumbnails.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>

using namespace kivano;

namespace {

constexpr int kCaptures = 10000;

// One store of 10,000 records over hard links, made once for the whole run.
struct Library {
    QTemporaryDir folder;
    std::unique_ptr<CaptureStore> store;
    QList<CaptureItem> newestFirst;

    Library()
    {
        const QString root = folder.path() + "/Kivano";
        bench::writeHistoryLibrary(folder.path(), root, kCaptures);
        store = std::make_unique<CaptureStore>(root);
        newestFirst = store->items();
        std::reverse(newestFirst.begin(), newestFirst.end());
    }
};

Library& library()
{
    static Library made;
    return made;
}

// The history's grid in a window of its opening size, over fresh thumbnails that count every
// decode made on the GUI thread.
struct Window {
    std::atomic<int> guiDecodes{0};
    std::unique_ptr<ItemActions> actions;
    std::unique_ptr<HistoryThumbnails> thumbnails;
    std::unique_ptr<QWidget> window;
    HistoryGridController* grid = nullptr;

    Window()
    {
        ItemActions::Environment environment;
        environment.store = library().store.get();
        actions = std::make_unique<ItemActions>(std::move(environment));
        thumbnails = std::make_unique<HistoryThumbnails>(HistoryThumbnails::Environment{
            library().store.get(), [] { return 2.0; }, [this](const QString& path, int size) {
                if (QThread::currentThread() == qApp->thread())
                    ++guiDecodes;
                return HistoryThumbnails::decodeFile(path, size);
            }});
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new HistoryGridController({library().store.get(), actions.get(), thumbnails.get(), nullptr,
                                          [] { return QStringLiteral("Export"); }, {}},
                                         window.get());
        layout->addWidget(grid->view());
        window->resize(880, 547);
    }

    bool firstScreenPainted() const
    {
        const QList<int> visible = grid->view()->visibleItems();
        return !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [this](int index) {
            const HistoryCell* cell = grid->view()->cell(index);
            return cell && cell->showsPicture();
        });
    }
};

// Whether every cell of the first screen has been painted.
bool allPainted(const bench::PaintedCells& cells, const Window& w)
{
    const QList<int> visible = w.grid->view()->visibleItems();
    return !visible.isEmpty() && std::all_of(visible.begin(), visible.end(), [&](int index) {
        return cells.painted.contains(w.grid->view()->cell(index));
    });
}

// A second process that keeps a core busy; started from the benchmark, it runs on its cores.
struct BusyNeighbour {
    QProcess process;

    BusyNeighbour()
    {
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        process.waitForStarted();
    }
    ~BusyNeighbour()
    {
        process.kill();
        process.waitForFinished();
    }
};

void waitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

// The time until the first screen of cells is painted, and (as the iteration time) until those
// cells show their pictures. Argument 1: beside a busy process.
void ShowToFirstScreen(benchmark::State& state)
{
    library();
    const std::unique_ptr<BusyNeighbour> busy = state.range(0) ? std::make_unique<BusyNeighbour>() : nullptr;
    std::vector<double> cells;
    for (auto _ : state) {
        Window w;
        bench::PaintedCells paintedCells;
        QElapsedTimer clock;
        clock.start();
        w.window->show();
        w.grid->show(library().newestFirst);
        waitFor([&] { return allPainted(paintedCells, w); });
        cells.push_back(clock.nsecsElapsed() / 1e6);
        waitFor([&] { return w.firstScreenPainted(); });
        w.grid->view()->viewport()->repaint();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    std::sort(cells.begin(), cells.end());
    state.counters["cells_ms"] = cells[cells.size() / 2];
}

void ScrollThroughAll(benchmark::State& state)
{
    library();
    for (auto _ : state) {
        Window w;
        w.window->show();
        w.grid->show(library().newestFirst);
        QScrollBar* bar = w.grid->view()->verticalScrollBar();
        std::vector<double> frames;
        QElapsedTimer total;
        total.start();
        for (int value = 0; value <= bar->maximum(); value += 120) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value);
            // The window paints what changed, as it would before the next screen refresh.
            QCoreApplication::processEvents();
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["p50_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
        state.counters["max_ms"] = frames.back();
        state.counters["gui_decodes"] = w.guiDecodes.load();
        w.thumbnails->shutDown();
    }
}

// The first 200 pictures through the workers, against plain reads scaled on one thread: the
// ratio is the worker time over the plain time, measured in the same run.
void FirstTwoHundred(benchmark::State& state)
{
    const QList<CaptureItem> first = library().newestFirst.mid(0, 200);
    for (auto _ : state) {
        Window w;
        QElapsedTimer clock;
        clock.start();
        int delivered = 0;
        for (const CaptureItem& item : first)
            w.thumbnails->load(item, ThumbnailRequests::high, [&](const QImage&) { ++delivered; });
        waitFor([&] { return delivered == first.size(); });
        const double workers = clock.nsecsElapsed() / 1e9;

        clock.restart();
        for (const CaptureItem& item : first) {
            QImageReader reader(library().store->files().fileURL(item));
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.scaled(410, 410, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        const double plain = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(workers);
        state.counters["plain_s"] = plain;
        state.counters["ratio"] = workers / plain;
    }
}

BENCHMARK(ShowToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(ScrollThroughAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FirstTwoHundred)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QImageReader::setAllocationLimit(1024);
    return kivano::bench::runOffscreen<QApplication>(argc, argv);
}
