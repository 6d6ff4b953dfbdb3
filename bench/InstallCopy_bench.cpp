// The staged copy of an install: an app folder of 200 MB in 5,000 files copied through the
// checked writer, against `cp -a` of the same tree in the same run. Our copy ends with the tree on
// the disk (one syncfs), as it must before it is swapped in; `cp -a` does not, so it is given the
// same syncfs of the same file system after it. The counter "vs_cp" is the ratio of the two
// durable copies (goal: at most 1.25); "vs_cp_unsynced" sets ours against `cp -a` alone, which
// leaves its data in memory. Each timed copy starts with nothing of the bench's own left to write
// back (the source, the previous copies and their removal are synced outside the timing).
#include "OffscreenMain.h"
#include "platform/files/SafeRemove.h"
#include "platform/files/TreeCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kivano;

namespace {

constexpr int kFiles = 5000;
constexpr qint64 kTotalBytes = 200LL * 1000 * 1000;

// 5,000 files in 50 folders; a few large libraries and many small ones, as in a program.
void makeTree(const QString& root)
{
    QByteArray small(kTotalBytes / 2 / (kFiles - 10), 'a');
    QByteArray large(kTotalBytes / 2 / 10, 'b');
    for (int i = 0; i < kFiles; ++i) {
        const QString folder = root + QStringLiteral("/share/part%1").arg(i % 50);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(i < 10 ? large : small);
    }
}

// Writes back everything waiting on the file system of `path`: the sync that ends our copy.
void syncFileSystem(const QString& path)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(folder);
    ::close(folder);
}

qint64 timeOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

void BM_InstallCopy(benchmark::State& state)
{
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.kivano-bench-XXXXXX"));
    const QString source = dir.path() + QStringLiteral("/source");
    makeTree(source);
    syncFileSystem(source);
    // Totals over the iterations, so one disturbed run weighs less.
    qint64 oursTotal = 0;
    qint64 cpTotal = 0;
    qint64 cpSyncTotal = 0;
    for (auto _ : state) {
        const QString staged = dir.path() + QStringLiteral("/staged");
        const QString copied = dir.path() + QStringLiteral("/copied");
        QString error;
        syncFileSystem(dir.path());
        const qint64 ours = timeOf([&] {
            if (!TreeCopy::copy(source, staged, &error))
                state.SkipWithError(qPrintable(error));
        });
        syncFileSystem(dir.path());
        const qint64 cp = timeOf([&] { QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, copied}); });
        const qint64 cpSync = timeOf([&] { syncFileSystem(copied); });
        oursTotal += ours;
        cpTotal += cp;
        cpSyncTotal += cpSync;
        state.SetIterationTime(double(ours) / 1e9);
        SafeRemove::removeTree(staged);
        SafeRemove::removeTree(copied);
    }
    state.counters["vs_cp"] = double(oursTotal) / double(cpTotal + cpSyncTotal);
    state.counters["vs_cp_unsynced"] = double(oursTotal) / double(cpTotal);
}
BENCHMARK(BM_InstallCopy)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
