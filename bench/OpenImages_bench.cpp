// Opening a batch of large images: 20 PNGs of about 20 MiB through the open action, against
// `cp` of the same files into a folder on the same file system, in the same run.
#include "OffscreenMain.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "platform/notifications/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kivano;

namespace {

constexpr int kFiles = 20;

// The source files, made once: noise does not compress, so each PNG is about 20 MiB.
struct Sources {
    Sources()
    {
        QImage noise(2600, 2000, QImage::Format_RGBA8888);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
        const QString first = dir.filePath("source-0.png");
        QImageWriter writer(first, "png");
        writer.setCompression(0);
        writer.write(noise);
        for (int i = 0; i < kFiles; ++i) {
            const QString path = dir.filePath(QStringLiteral("source-%1.png").arg(i));
            if (i > 0)
                QFile::copy(first, path);
            urls.append(QUrl::fromLocalFile(path));
        }
    }
    QTemporaryDir dir;
    QList<QUrl> urls;
};

Sources& sources()
{
    static Sources made;
    return made;
}

// One opening's store and actions over a fresh folder.
struct OpeningRun {
    explicit OpeningRun(const QString& parent, NotificationCenter& center) : root(parent + "/store-XXXXXX")
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(root.path(), environment);
        ItemActions::Environment actionsEnvironment;
        actionsEnvironment.store = store.get();
        actionsEnvironment.toast = [](const QString&, const QString&, double) {};
        actions = std::make_unique<ItemActions>(std::move(actionsEnvironment));
    }
    QTemporaryDir root;
    std::unique_ptr<CaptureStore> store;
    std::unique_ptr<ItemActions> actions;
};

// Only the opening is timed: the copies are in place and on the stack when it returns, and the
// store brings them to the disk in the background. Ending the store (which waits for that sync
// and then writes the index) and removing the folder happen in the next iteration's paused part
// and after the loop, outside the timed region.
void openImages(benchmark::State& state)
{
    Sources& files = sources();
    NotificationCenter center;
    std::unique_ptr<OpeningRun> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        run = std::make_unique<OpeningRun>(files.dir.path(), center);
        state.ResumeTiming();
        const auto opened = run->actions->openImages(files.urls, ImageImport::OpenRoute::drop, QStringLiteral("bench"), false);
        if (opened.size() != kFiles)
            state.SkipWithError("not every image was opened");
    }
    run.reset();
    state.SetBytesProcessed(state.iterations() * kFiles * QFileInfo(files.urls.first().toLocalFile()).size());
}
BENCHMARK(openImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// `cp` alone leaves the copies in the page cache, as the opening does; the second baseline syncs
// the copies as well, the work the store does in the background before its index names them.
void copyWithCp(benchmark::State& state)
{
    const bool syncs = state.range(0) != 0;
    Sources& files = sources();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target(files.dir.path() + "/cp-XXXXXX");
        QStringList arguments;
        for (const QUrl& url : files.urls)
            arguments << url.toLocalFile();
        arguments << target.path();
        state.ResumeTiming();
        if (QProcess::execute(QStringLiteral("/bin/cp"), arguments) != 0)
            state.SkipWithError("cp failed");
        if (syncs && QProcess::execute(QStringLiteral("/bin/sync"), QDir(target.path()).entryList(QDir::Files).replaceInStrings(QRegularExpression("^"), target.path() + "/")) != 0)
            state.SkipWithError("sync failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * QFileInfo(files.urls.first().toLocalFile()).size());
}
BENCHMARK(copyWithCp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
