// The staged copy of an install: an app folder of 200 MB in 5,000 files copied through the
// checked writer, against `cp -a` of the same tree in the same run. The counter "vs_cp" is the
// ratio of the two times (goal: at most 1.25).
#include "OffscreenMain.h"
#include "platform/files/SafeRemove.h"
#include "platform/files/TreeCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
    double ratio = 0;
    for (auto _ : state) {
        const QString staged = dir.path() + QStringLiteral("/staged");
        const QString copied = dir.path() + QStringLiteral("/copied");
        QString error;
        const qint64 ours = timeOf([&] {
            if (!TreeCopy::copy(source, staged, &error))
                state.SkipWithError(qPrintable(error));
        });
        const qint64 cp = timeOf([&] { QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, copied}); });
        ratio = double(ours) / double(cp);
        state.SetIterationTime(double(ours) / 1e9);
        SafeRemove::removeTree(staged);
        SafeRemove::removeTree(copied);
    }
    state.counters["vs_cp"] = ratio;
}
BENCHMARK(BM_InstallCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
