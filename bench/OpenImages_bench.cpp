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

void openImages(benchmark::State& state)
{
    Sources& files = sources();
    NotificationCenter center;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root(files.dir.path() + "/store-XXXXXX");
        CaptureStore::Environment environment;
        environment.notifications = &center;
        CaptureStore store(root.path(), environment);
        ItemActions::Environment actionsEnvironment;
        actionsEnvironment.store = &store;
        actionsEnvironment.toast = [](const QString&, const QString&, double) {};
        ItemActions actions(std::move(actionsEnvironment));
        state.ResumeTiming();
        const auto opened = actions.openImages(files.urls, ImageImport::OpenRoute::drop, QStringLiteral("bench"), false);
        if (opened.size() != kFiles)
            state.SkipWithError("not every image was opened");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * QFileInfo(files.urls.first().toLocalFile()).size());
}
BENCHMARK(openImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// `cp` alone leaves the copies in the page cache; the store syncs every capture to the disk before
// it names it, so the second baseline syncs the copies as well.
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
