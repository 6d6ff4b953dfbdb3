// Our side of the history comparison (history_vs_scaled_decode.sh):
//   history_first_screen make FOLDER   writes a store of 10,000 captures into FOLDER/Kivano
//   history_first_screen show ROOT LIST
//       shows the history's grid at its opening size over the store in ROOT, newest first, and
//       prints "records N", "cells MS" (until the first screen of cells is painted), "pictures MS"
//       (until those cells are painted with their pictures), both from the show, and "decodes N"
//       (the decodes begun by then, prefetches included).
//       LIST gets one line per cell of the first screen (every cell at least partly in view), "LONGEST_SIDE<tab>FILE", as the
//       thumbnails' decoder was asked for it; fails when a cell's picture came from anywhere else.
// The thumbnails are decoded for a screen of scale 2.

#include "HistoryLibrary.h"
#include "HistoryPaintedCells.h"

#include "app/history/HistoryCell.h"
#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryGridController.h"
#include "app/history/HistoryThumbnails.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace kivano;

namespace {

constexpr int kCaptures = 10000;

void waitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

int show(const QString& root, const QString& listPath)
{
    CaptureStore store(root);
    QList<CaptureItem> newestFirst = store.items();
    std::reverse(newestFirst.begin(), newestFirst.end());

    QMutex mutex;
    QHash<QString, int> asked; // file → longest side
    HistoryThumbnails thumbnails({&store, [] { return 2.0; }, [&](const QString& path, int size) {
                                      {
                                          const QMutexLocker lock(&mutex);
                                          asked.insert(path, size);
                                      }
                                      return HistoryThumbnails::decodeFile(path, size);
                                  }});
    ItemActions::Environment environment;
    environment.store = &store;
    ItemActions actions(std::move(environment));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new HistoryGridController(
        {&store, &actions, &thumbnails, nullptr, [] { return QStringLiteral("Export"); }, {}}, &window);
    layout->addWidget(grid->view());
    window.resize(880, 547);

    bench::PaintedCells paintedCells;
    // Every cell the user sees, the row cut by the window's lower edge included.
    const auto visible = [&] {
        QList<int> seen;
        const QRect sight = grid->view()->viewport()->rect();
        for (int index = 0; index < newestFirst.size() && grid->view()->itemRect(index).top() < sight.bottom(); ++index) {
            if (grid->view()->itemRect(index).intersects(sight))
                seen.append(index);
        }
        return seen;
    };
    const auto all = [&](const std::function<bool(HistoryCell*)>& test) {
        const QList<int> cells = visible();
        return !cells.isEmpty() && std::all_of(cells.begin(), cells.end(), [&](int index) {
            HistoryCell* cell = grid->view()->cell(index);
            return cell && test(cell);
        });
    };
    QElapsedTimer clock;
    clock.start();
    window.show();
    grid->show(newestFirst);
    waitFor([&] { return all([&](HistoryCell* cell) { return paintedCells.painted.contains(cell); }); });
    const double cells = clock.nsecsElapsed() / 1e6;
    waitFor([&] { return all([](HistoryCell* cell) { return cell->showsPicture(); }); });
    grid->view()->viewport()->repaint();
    const double pictures = clock.nsecsElapsed() / 1e6;
    const qsizetype decodes = [&] {
        const QMutexLocker lock(&mutex);
        return asked.size();
    }();
    thumbnails.shutDown();

    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (int index : visible()) {
        const QString path = store.files().fileURL(grid->itemAt(index));
        const QMutexLocker lock(&mutex);
        if (!asked.contains(path)) {
            std::fprintf(stderr, "the picture of %s was not decoded\n", qPrintable(path));
            return 1;
        }
        list.write(QStringLiteral("%1\t%2\n").arg(asked.value(path)).arg(path).toUtf8());
    }
    std::printf("records %lld\ncells %.1f\npictures %.1f\ndecodes %lld\n", qlonglong(newestFirst.size()), cells,
                pictures, qlonglong(decodes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        // The pictures need fonts and painting, not a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        bench::writeHistoryLibrary(app.arguments()[2], app.arguments()[2] + "/Kivano", kCaptures);
        return 0;
    }
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("show"))
        return show(arguments[2], arguments[3]);
    std::fprintf(stderr, "usage: history_first_screen make FOLDER | show ROOT LIST\n");
    return 2;
}
