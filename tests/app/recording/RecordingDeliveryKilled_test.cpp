/*
 * Lets a helper process deliver a recording up to a named step, kills it there, then goes through
 * the store's start-up in this process over the same folder. The parameter picks the format, the
 * step and whether a half-written mixdown is put in place after the kill. The kill must come
 * before the relaunch, because both work on the same root and the store does not exist until the
 * relaunch builds it. The assertions then compare whole folder listings, so a stray file fails the
 * test as surely as a missing one.
 */
#include "app/recording/RecordingDelivery.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kivano;

// A delivery killed (SIGKILL) at each of its steps, then the next launch's clean-up, recovery and
// adoption: the recording is listed and plays, and nothing else is left beside it.

namespace {

const QString kParker = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/delivery-parker/kivano-delivery-parker");

struct KillPoint {
    const char* format;
    const char* step;
    bool partialMixdown; // the mixdown's file half written when the process died
};

void PrintTo(const KillPoint& point, std::ostream* out)
{
    *out << point.format << " " << point.step << (point.partialMixdown ? " while mixing" : "");
}

class RecordingDeliveryKilled : public ::testing::TestWithParam<KillPoint> {
protected:
    QString root() const { return home.dataHome() + "/Kivano"; }

    // Runs the parker to its step and kills it there.
    void killAtStep()
    {
        QProcess parker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        parker.setProcessEnvironment(environment);
        parker.start(kParker, {root(), GetParam().format, GetParam().step});
        // The output is gathered across reads, since the word may arrive split: "par" and then
        // "ked" still match.
        QByteArray said;
        ASSERT_TRUE(test::waitUntil([&] { return (said += parker.readAllStandardOutput()).contains("parked"); }, 30000))
            << said.toStdString() << parker.readAllStandardError().toStdString();
        parker.kill();
        // The process must be gone before its folder is touched, or both could be writing there.
        ASSERT_TRUE(parker.waitForFinished(5000));
        if (GetParam().partialMixdown) {
            QFile mix(root() + "/Captures/.mix-0E4D2C1A.mp4");
            ASSERT_TRUE(mix.open(QIODevice::WriteOnly));
            mix.write(QByteArray(4096, '\0'));
        }
    }

    // The next launch's store steps, as the shell runs them.
    void relaunch()
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(root(), environment);
        // The order matters: temporary files go first, then recovery, whose returned names are
        // handed to adoption.
        store->intake().removeTemporaryFiles();
        const QStringList held = RecordingDelivery::recover(
            {*store, media, [](const QString&, const QString&, double) {}, [] { return false; }, [](const QUuid&) {}});
        store->intake().adoptUnindexedCaptures(media, held);
    }

    QStringList entries(const QString& folder) const
    {
        // Without the Hidden flag, dot files such as the mixdown would not be listed and could not
        // fail a test. A folder that does not exist lists as empty.
        return QDir(root() + folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    test::TempHome home;
    NotificationCenter center;
    InProcessMediaCalls media;
    // Declared last so that it is destroyed first, while the centre and the media calls still
    // exist.
    std::unique_ptr<CaptureStore> store;
};

} // namespace

TEST_P(RecordingDeliveryKilled, TheRecordingIsListedAndPlaysAfterTheNextLaunch)
{
    // A failed assertion inside killAtStep only leaves that method; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(killAtStep());
    relaunch();
    // Both conditions are awaited together, because an item in the store alone does not show that
    // the recording's working files are gone.
    ASSERT_TRUE(test::waitUntil([&] { return store->items().size() == 1 && entries("/Recordings").isEmpty(); }, 30000))
        << store->items().size() << " " << entries("/Recordings").join(' ').toStdString();

    const CaptureItem item = store->items().first();
    EXPECT_FALSE(item.isOnStack);
    // A missing duration counts as 0, which is 1.0 away and so fails.
    EXPECT_NEAR(item.duration.value_or(0), 1.0, 0.11) << item.fileName.toStdString();
    // A movie plays in the capture itself; a GIF's movie is its kept original.
    const bool gif = QByteArray(GetParam().format) == "gif";
    EXPECT_EQ(item.kind(), gif ? CaptureItem::Kind::gif : CaptureItem::Kind::video);
    const QString movie = gif ? store->files().originalMovie(item.id) : store->files().fileURL(item);
    int frames = 0;
    // The callback's answer is true for every frame, so the reading goes on and the count covers
    // the whole movie.
    EXPECT_TRUE(MovieReader::readFrames(movie, [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_EQ(frames, 10);
    const auto info = MovieReader::probe(movie);
    ASSERT_TRUE(info);
    EXPECT_LE(info->count(MovieReader::Track::Kind::audio), 1) << "the sound tracks mixed into one";
    if (gif) {
        EXPECT_TRUE(store->canTrim(item));
        EXPECT_EQ(item.originalScale, std::optional<qint64>(2));
        EXPECT_EQ(entries("/Originals"), QStringList{item.idText() + ".mp4"});
        EXPECT_EQ(entries("/Annotations"), QStringList{item.idText() + ".json"});
        EXPECT_TRUE(entries("/Posters").isEmpty());
    } else {
        EXPECT_EQ(entries("/Posters"), QStringList{item.idText() + ".png"});
        EXPECT_TRUE(entries("/Originals").isEmpty());
    }
    // A surviving .mix-0E4D2C1A.mp4 would make this two names instead of one.
    EXPECT_EQ(entries("/Captures"), QStringList{item.fileName});
}

INSTANTIATE_TEST_SUITE_P(KilledAt, RecordingDeliveryKilled,
                         ::testing::Values(KillPoint{"mp4", "remuxed", false}, KillPoint{"mp4", "moved", false},
                                           KillPoint{"mp4", "moved", true}, KillPoint{"mp4", "mixed", false},
                                           KillPoint{"mp4", "posterWritten", false},
                                           KillPoint{"gif", "gifWritten", false},
                                           KillPoint{"gif", "originalKept", false}),
                         [](const auto& info) {
                             // The suffix keeps names unique: the two "moved" cases become
                             // mp4_moved and mp4_moved_mixing, and the framework refuses
                             // duplicates.
                             return std::string(info.param.format) + "_" + info.param.step
                                 + (info.param.partialMixdown ? "_mixing" : "");
                         });
