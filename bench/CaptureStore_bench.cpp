// Hot paths of the capture store: the index written after every change and read at launch,
// thumbnails decoded on the GUI thread, and the copy of a 100 MiB import.
#include "OffscreenMain.h"
#include "app/store/CaptureIndex.h"
#include "app/store/CaptureStore.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeCopy.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/ImageSource.h"
#include "platform/notifications/NotificationCenter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include <unistd.h>

using namespace kivano;

namespace {

// `count` records as a week of heavy use leaves them.
QList<CaptureItem> weekOfRecords(int count)
{
    QList<CaptureItem> items;
    for (int i = 0; i < count; ++i) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        // The number is padded to five digits, as in 00042 for i = 42, so names are unique and
        // equally long for all the counts used here.
        item.fileName = QStringLiteral("Kivano 2026-03-05 at 14.07.%1@2x.png").arg(i, 5, 10, QLatin1Char('0'));
        item.createdAt = Date{794412429.0 + i * 1.25};
        item.stackedAt = item.createdAt;
        item.pixelWidth = 2880;
        item.pixelHeight = 1800;
        item.scale = 2;
        // Every third record is on the stack; the others were closed a minute after they were
        // made. Both forms thus appear in the index.
        item.isOnStack = i % 3 == 0;
        if (!item.isOnStack)
            item.closedAt = item.createdAt.addingSeconds(60);
        item.sourceApp = QStringLiteral("Safari");
        items.append(item);
    }
    return items;
}

// A store root holding `count` records, each with an (empty) capture file.
struct Root {
    // The directory member is already created when this body runs. The Captures folder has to come
    // first, since opening a file does not create its parent folder.
    explicit Root(int count)
    {
        QDir().mkpath(dir.path() + "/Captures");
        const QList<CaptureItem> items = weekOfRecords(count);
        // Opening for writing is enough to create the file; the temporary QFile closes it again at
        // the end of the statement.
        for (const CaptureItem& item : items)
            QFile(dir.path() + "/Captures/" + item.fileName).open(QIODevice::WriteOnly);
        // This file object is closed when the constructor ends, so the whole index is on disk
        // before a store opens the root.
        QFile index(dir.path() + "/index.json");
        index.open(QIODevice::WriteOnly);
        index.write(CaptureIndex::encode(items));
    }
    // Deletes the folder with everything in it on destruction, so a Root must outlive the stores
    // opened on it.
    QTemporaryDir dir;
};

CaptureStore::Environment quietEnvironment()
{
    // The environment carries only a pointer to the center. Being static, the center outlives
    // every store and is shared by them all.
    static NotificationCenter center;
    CaptureStore::Environment environment;
    environment.notifications = &center;
    return environment;
}

void indexLoad(benchmark::State& state)
{
    Root root(int(state.range(0)));
    for (auto _ : state) {
        // The store is built and destroyed within the iteration, so both are part of the measured
        // time.
        CaptureStore store(root.dir.path(), quietEnvironment());
        benchmark::DoNotOptimize(store.items().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Steps of ten in the record count show whether the time grows in proportion to it.
BENCHMARK(indexLoad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void indexSave(benchmark::State& state)
{
    Root root(int(state.range(0)));
    // Declared after the root, hence destroyed before the folder is deleted. Loading happens once,
    // outside the timing.
    CaptureStore store(root.dir.path(), quietEnvironment());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.save());
    // Taken after the loop, so it is the size of the file the last save left behind.
    state.counters["bytes"] = double(QFileInfo(store.files().indexURL()).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(indexSave)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The index text alone, without the write: what every save spends before it touches the disk.
void indexEncode(benchmark::State& state)
{
    const QList<CaptureItem> items = weekOfRecords(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureIndex::encode(items));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(indexEncode)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The index text read back into records, without the store's checks of the files.
void indexDecode(benchmark::State& state)
{
    const QByteArray text = CaptureIndex::encode(weekOfRecords(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureIndex::decode(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(indexDecode)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The checked write alone (already encoded index text): what a save costs besides encoding.
void indexWriteOnly(benchmark::State& state)
{
    Root root(int(state.range(0)));
    const QString index = root.dir.path() + "/index.json";
    // Dereferenced without a check, which relies on Root having just written this file. The loop
    // then puts the same bytes back in its place.
    const QByteArray text = *RegularFile::read(index, 256 * 1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(SafeFile::atomicWrite(index, text));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(indexWriteOnly)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// A screenshot-like picture: flat areas, text-like detail and a gradient.
QImage screenLike(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Dark pixels lie in bands 18 rows high, one band in every 54 rows, and leave 100 of
            // each 400 columns free. Within a band, one in five cells of 7 pixels stays light,
            // shifting every 3 rows. Pixel (10, 20) is dark: 20 / 18 = 1, and (1 + 6) % 5 = 2.
            const bool text = (y / 18) % 3 == 1 && (x / 7 + y / 3) % 5 != 0 && x % 400 < 300;
            line[x] = text ? qRgb(30, 30, 30) : qRgb(240 - x * 40 / size.width(), 242, 250 - y * 60 / size.height());
        }
    }
    return image;
}

// A quality of -1 leaves the choice to the format's writer. The buffer writes straight into the
// returned array.
QByteArray encodedAs(const QImage& image, const char* format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return data;
}

void thumbnailOf(benchmark::State& state, const QByteArray& data)
{
    QTemporaryDir dir;
    // The name has no extension and so gives no hint of the format.
    const QString path = dir.path() + "/capture";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    // Closing flushes what QFile still buffers; the file is read by path next and must be
    // complete.
    file.close();
    for (auto _ : state) {
        // Opened anew in each iteration, so the time covers opening as well as the thumbnail. The
        // result is used unchecked and needs an image that can be opened.
        const auto source = ImageSource::open(path);
        benchmark::DoNotOptimize(source->thumbnail(CaptureStore::kThumbnailMaxPixels));
    }
    state.counters["file MiB"] = double(data.size()) / (1024 * 1024);
}

void thumbnailPng2880x1800(benchmark::State& state)
{
    thumbnailOf(state, encodedAs(screenLike({2880, 1800}), "png"));
}
BENCHMARK(thumbnailPng2880x1800)->Unit(benchmark::kMillisecond);

void thumbnailJpeg6000x4000(benchmark::State& state)
{
    thumbnailOf(state, encodedAs(screenLike({6000, 4000}), "jpeg", 90));
}
BENCHMARK(thumbnailJpeg6000x4000)->Unit(benchmark::kMillisecond);

void importCopy100MiB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/source";
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    const QByteArray block(1024 * 1024, 'k');
    for (int i = 0; i < 100; ++i)
        file.write(block);
    file.close();
    for (auto _ : state) {
        const QString target = dir.path() + "/copy";
        // The last argument equals the size of the source, 100 blocks of 1 MiB; keep the two in
        // step when changing either.
        benchmark::DoNotOptimize(SafeCopy::copyRegularFile(source, target, qint64(100) * 1024 * 1024));
        // Deleting the copy is not timed, and it makes every iteration create its target afresh.
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(importCopy100MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
