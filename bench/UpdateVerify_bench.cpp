// The updater's two hot paths. The signature check of a 300 MB archive, against
// `openssl pkeyutl -verify -rawin` on the same file in the same run: the counter "vs_openssl" is
// the ratio of the two times (goal: at most 1.1). And one look of the scheduler's watcher, which
// runs every minute for the whole run (goal: far under a millisecond).
#include "OffscreenMain.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/update/UpdateSignature.h"
#include "platform/update/Updater.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sodium.h>

using namespace kivano;

namespace {

// A multiple of four, since the constructor fills the archive in 32-bit words.
constexpr qint64 kArchiveBytes = 300LL * 1000 * 1000;

// One signed archive, in memory and on disk: the updater's check takes the signature and key as
// values, openssl reads them as files. The temporary directory takes the files with it when the
// fixture goes.
struct Signed {
    QTemporaryDir dir{QDir::homePath() + QStringLiteral("/.kivano-bench-XXXXXX")};
    // Both buffers have their full size up front because libsodium writes straight through data()
    // and can't grow them.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray signature = QByteArray(crypto_sign_BYTES, '\0');
    QString archive() const { return dir.filePath(QStringLiteral("archive.tar.gz")); }

    Signed()
    {
        sodium_init();
        // The secret key lives just as long as the constructor; the checks need the public half
        // alone.
        QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secret.data()));
        // Incompressible, like a real archive.
        QByteArray data(kArchiveBytes, Qt::Uninitialized);
        // The fixed seed gives the same archive bytes in each run, though the key pair, and so the
        // signature, is new.
        QRandomGenerator generator(42);
        // fillRange counts words, not bytes: 300,000,000 / 4 = 75,000,000 words, which leaves no
        // uninitialized tail.
        generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                             reinterpret_cast<const unsigned char*>(secret.constData()));
        write(archive(), data);
        write(dir.filePath(QStringLiteral("archive.sig")), signature);
        // openssl wants a DER file, not a bare key: the fixed 12-byte prefix plus the 32 key bytes
        // make 44.
        write(dir.filePath(QStringLiteral("key.der")), QByteArray::fromHex("302a300506032b6570032100") + publicKey);
    }

    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
};

qint64 timeOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

void BM_VerifyArchive(benchmark::State& state)
{
    // Made outside the loop, so that generating, signing and writing 300 MB stay out of the times.
    const Signed fixture;
    const QString key = QString::fromLatin1(fixture.publicKey.toBase64());
    double ratio = 0;
    for (auto _ : state) {
        const qint64 ours = timeOf([&] {
            if (!UpdateSignature::verifyFile(fixture.archive(), fixture.signature, key))
                state.SkipWithError("the signature did not verify");
        });
        // Starting the process is part of this time. The bare file names resolve through the
        // working directory.
        const qint64 openssl = timeOf([&] {
            QProcess tool;
            tool.setWorkingDirectory(fixture.dir.path());
            tool.start(QStringLiteral("openssl"), {"pkeyutl", "-verify", "-pubin", "-inkey", "key.der", "-keyform", "DER",
                                                   "-rawin", "-in", "archive.tar.gz", "-sigfile", "archive.sig"});
            // waitForFinished is also false when openssl could not be started, so a missing tool
            // ends in the same error.
            if (!tool.waitForFinished(120'000) || tool.exitCode() != 0)
                state.SkipWithError("openssl did not verify");
        });
        // Overwritten in each iteration, so the counter shows the last of the three: 330 ms
        // against 300 ms gives 1.1.
        ratio = double(ours) / double(openssl);
        // Manual time is in seconds and holds our check alone; with UseManualTime below, the
        // openssl run doesn't count.
        state.SetIterationTime(double(ours) / 1e9);
    }
    state.counters["vs_openssl"] = ratio;
}
BENCHMARK(BM_VerifyArchive)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

class SilentDelegate : public UpdaterDelegate {
    void updateFound(const QString&) override {}
    void willInstallOnQuit(const QString&) override {}
    void sessionWillFinish() override {}
    void userCheckFinished(const UserCheckOutcome&) override {}
};

// A watcher look that finds nothing due: the common case, every minute of the run.
void BM_WatcherTick(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults defaults(QStringLiteral("bench.updater"), dir.path());
    // The updater's clock stands still at this value, so the last check stays 60 behind it however
    // many ticks run, and none falls due midway.
    const double now = 800'000'000;
    defaults.set(Updater::lastCheckTimeKey, now - 60);
    SilentDelegate delegate;
    // The .invalid domain never resolves, so even a tick that did start a check would fetch no
    // feed.
    Updater updater({UpdateFeed{QUrl(QStringLiteral("https://updates.invalid/feed.json")),
                                QString::fromLatin1(QByteArray(32, 'k').toBase64())},
                     dir.path() + QStringLiteral("/Kivano"), QStringLiteral("ai.tamberlin.kivano"), QStringLiteral("40"),
                     dir.path() + QStringLiteral("/updates"), true, &defaults, [now] { return now; }},
                    delegate);
    for (auto _ : state)
        updater.tick();
    state.counters["idle"] = updater.canCheckNow();
}
BENCHMARK(BM_WatcherTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return kivano::bench::runOffscreen(argc, argv);
}
