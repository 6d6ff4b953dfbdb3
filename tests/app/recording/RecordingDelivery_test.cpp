/*
 * Runs deliveries and recoveries in this process against a store in a temporary home, then checks
 * the items, the folders, the sidecars and the messages. A test usually reserves the names, writes
 * a movie at the reserved movie path and hands both to a delivery, which is waited for through its
 * completion callback. A crash is played by leaving out the delivery, so that recovery finds only
 * the files. The fixture's fields act as switches for the delivery and have to be set before it
 * starts. Disk faults are injected for limited stretches, so that a later launch can succeed on
 * the same files.
 */
#include "app/recording/RecordingDelivery.h"
#include "app/services/Toast.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/HUDPanel.h"
#include "core/recording/TrimDocument.h"
#include "support/ImageFiles.h"
#include "platform/files/FileFaults.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/CapturedOutput.h"
#include "support/Language.h"
#include "support/MovieFixtures.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The media code, with every GIF failing to be written.
class FailingGifs final : public InProcessMediaCalls {
public:
    Expected<QSize, GIFMaker::GIFError> makeGif(const GIFMaker::Request&) override
    {
        // The request is ignored and no file is touched, so a name already reserved for the GIF
        // stays behind for the delivery to clear away.
        return unexpected(GIFMaker::GIFError::cannotWrite);
    }
};

// Holds one store and the switches that shape a delivery. Tests that need their own toast or copy
// callbacks start from services() and go through deliverWith instead of deliver.
class RecordingDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        store = std::make_unique<CaptureStore>(home.dataHome() + "/Kivano", environment);
    }

    RecordingDelivery::Services services(MediaCalls& calls)
    {
        // The toast callback keeps the text alone and drops the symbol and the duration. The copy
        // setting is read when the callback runs, not when the services are built.
        return RecordingDelivery::Services{
            *store, calls, [this](const QString& text, const QString&, double) { toasts.append(text); },
            [this] { return copyAfter; }, [this](const QUuid& id) { copied.append(id); }, byteLimit};
    }

    RecordingFiles::Reservation reserve(RecordingFormat format = RecordingFormat::mp4)
    {
        // The fixed time gives a known file name, "Kivano 2026-03-05 at 14.07.09", and the width
        // of 160 points makes a 320 pixel movie come out at scale 2. Reserving twice in one test
        // uses the same time, so the later names get a number.
        const auto files = RecordingFiles::reserve(*store, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), 160,
                                                   QStringLiteral("Editor"), format);
        EXPECT_TRUE(files);
        return *files;
    }

    void deliver(const std::optional<ScreenRecorder::Result>& result, const RecordingFiles::Reservation& files,
                 RecordingFormat format = RecordingFormat::mp4)
    {
        bool done = false;
        RecordingDelivery::Services made = services(gifFails ? failingGifs : media);
        // Set only when a test gave a callback, so that otherwise the services keep their own
        // default.
        if (reached)
            made.reached = reached;
        // The pair is the frame rate and the width. The width is read from the field when asked
        // for, which lets a test change it between deliveries.
        made.gifSettings = [this] { return std::pair(15, gifWidth); };
        RecordingDelivery::deliver(made, result, files, format, QSizeF(160, 120), QStringLiteral("Editor"),
                                   [&] { done = true; });
        // The delivery reports its end through the callback, so waiting here lets a test look at
        // the store and the folders straight after the call.
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 20000));
    }

    // A delivery through services of the test's own, waited for.
    void deliverWith(const RecordingDelivery::Services& made, const ScreenRecorder::Result& recorded,
                     const RecordingFiles::Reservation& files, RecordingFormat format = RecordingFormat::mp4)
    {
        // Unlike deliver, this ignores the fixture's switches for failing GIFs, steps and GIF
        // width, and passes no app name. What the test put in the services is what counts.
        bool done = false;
        RecordingDelivery::deliver(made, recorded, files, format, QSizeF(160, 120), std::nullopt, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 20000));
    }

    // The next launch: the store read again from its folder, the recoveries run, then the adoption.
    void relaunch() { relaunch(media); }
    void relaunch(MediaCalls& calls)
    {
        CaptureStore::Environment environment;
        environment.notifications = &center;
        // The new store has to be in place before services() is called, because the services refer
        // to the store that the pointer holds at that moment.
        store = std::make_unique<CaptureStore>(home.dataHome() + "/Kivano", environment);
        // Recovery is an argument of the adoption, so it has run and given its names before the
        // adoption starts. The recovered items may still arrive later, which is why tests wait for
        // them.
        store->intake().adoptUnindexedCaptures(calls, RecordingDelivery::recover(services(calls)));
    }

    QStringList leftovers() const
    {
        // Hidden files are included because the recording's movie has a name that starts with a
        // dot. The listing is sorted by name, and the tests that expect two files rely on that
        // order.
        return QDir(store->files().recordingsDirectory()).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList captures() const { return QDir(store->files().capturesDirectory()).entryList(QDir::Files | QDir::Hidden); }

    test::TempHome home;
    NotificationCenter center;
    InProcessMediaCalls media;
    FailingGifs failingGifs;
    // Declared after the centre and the media calls, so that it is destroyed before them.
    std::unique_ptr<CaptureStore> store;
    QStringList toasts;
    QList<QUuid> copied;
    bool copyAfter = false;
    std::optional<qint64> byteLimit;
    int gifWidth = 1280;
    bool gifFails = false;
    // Called by the delivery as it gets to each step, which lets a test start or end a disk fault
    // at an exact point. It is used by deliver only, not by relaunch or deliverWith.
    std::function<void(RecordingDelivery::Services::Step)> reached;
};

// Describes the movie as the recorder would: one second, shown as 0:01 in the messages, and 320 by
// 240 pixels, twice the region's 160 by 120 points.
ScreenRecorder::Result result(const QString& url, int soundTracks)
{
    return ScreenRecorder::Result{url, 1.0, QSize(320, 240), 10, soundTracks};
}

} // namespace

TEST_F(RecordingDeliveryTest, TheNameIsHeldFromTheStartAndTheSidecarSaysWhatItIs)
{
    const RecordingFiles::Reservation files = reserve();
    EXPECT_EQ(QFileInfo(files.reserved()).fileName(), "Kivano 2026-03-05 at 14.07.09.mp4");
    EXPECT_EQ(QFileInfo(files.reserved()).size(), 0);
    EXPECT_TRUE(QFileInfo(files.movie()).fileName().startsWith(".kivano-recording-"));
    EXPECT_EQ(QFileInfo(store->files().recordingsDirectory()).permissions() & QFile::ReadOther, 0);
    EXPECT_TRUE(QFile::exists(files.sidecar()));
    const RecordingFiles::Reservation second = reserve();
    // The first reservation already occupies the plain name, though nothing has been recorded yet,
    // so the same second gives a numbered one.
    EXPECT_EQ(QFileInfo(second.reserved()).fileName(), "Kivano 2026-03-05 at 14.07.09 (2).mp4");

    // The sidecar is complete as soon as the name is reserved, before there is a movie. After a
    // crash the format, the width in points and the app can therefore still be read from it.
    for (RecordingFormat format : {RecordingFormat::mp4, RecordingFormat::gif}) {
        const QJsonObject sidecar = QJsonDocument::fromJson(test::readFile(reserve(format).sidecar())).object();
        EXPECT_EQ(sidecar.value("format").toString(), rawValue(format));
        EXPECT_EQ(sidecar.value("pointWidth").toDouble(), 160);
        EXPECT_EQ(sidecar.value("sourceApp").toString(), "Editor");
    }
}

// The copy with its index in front replaces the only one only once it is on the disk.
TEST_F(RecordingDeliveryTest, ACopyThatCannotBeSyncedLeavesTheRecordingAsItWasWritten)
{
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 1));
    const QByteArray written = test::readFile(files.movie());
    for (const FileFaults::Step step : {FileFaults::Step::sync, FileFaults::Step::folderSync}) {
        // A second reservation with the same sidecar, name and id but a movie file of its own.
        // Finishing uses up that file, so the first movie is still there for the next pass and for
        // the comparison.
        const RecordingFiles::Reservation copy{files.movie() + ".copy.mp4", files.sidecar(), files.reserved(), files.id(),
                                                store->files().originalMovie(files.id())};
        ASSERT_TRUE(QFile::copy(files.movie(), copy.movie()));
        std::optional<QString> finished;
        {
            // The fault lasts for the finishing alone, so the checks below read the disk without
            // it.
            FileFaults::Injected fault({step});
            finished = copy.finish(media);
        }
        // A failed sync does not fail the finishing: the reserved path is still returned and holds
        // the movie.
        ASSERT_EQ(finished, files.reserved());
        EXPECT_EQ(test::readFile(files.reserved()), written) << "the fragmented movie, renamed";
        EXPECT_FALSE(QFile::exists(copy.movie()));
        // The sidecar outlives the finishing, since removing it is not part of that step. The
        // other name is the first movie, which this reservation never pointed at.
        EXPECT_EQ(leftovers(), (QStringList{QFileInfo(files.sidecar()).fileName(), QFileInfo(files.movie()).fileName()}))
            << "no copy left";
    }
}

TEST_F(RecordingDeliveryTest, AnMp4LandsOnTheStackWithItsIndexInFrontMixedSoundAndAPoster)
{
    copyAfter = true;
    const RecordingFiles::Reservation files = reserve();
    // Two sound tracks are written so that there is something to mix; the probe below must then
    // find one.
    ASSERT_TRUE(test::writeRecording(files.movie(), 2));
    deliver(result(files.movie(), 2), files);

    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.fileName, "Kivano 2026-03-05 at 14.07.09.mp4");
    EXPECT_EQ(item.pixelWidth, 320);
    EXPECT_EQ(item.scale, 2) << "320 pixels over 160 points";
    EXPECT_EQ(item.duration, 1.0);
    EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
    EXPECT_TRUE(item.isOnStack);
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("녹화 완료 · 0:01")});
    EXPECT_EQ(copied, QList<QUuid>{item.id});

    const QString path = store->files().fileURL(item);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_LT(file.read(64).indexOf("moov"), 64) << "index in front";
    const auto info = MovieReader::probe(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count(MovieReader::Track::Kind::video), 1);
    ASSERT_EQ(info->count(MovieReader::Track::Kind::audio), 1) << "two sound tracks mixed into one";
    EXPECT_EQ(info->tracks[1].channels, 2);
    EXPECT_TRUE(QFile::exists(store->files().poster(item.id)));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(captures(), QStringList{item.fileName}) << "no .mix- file";
}

TEST_F(RecordingDeliveryTest, AFullDiskWhileMovingTheIndexStillDeliversAPlayableMovie)
{
    // The copy with its index in front does not fit into this many bytes, so the movie is
    // delivered in the form it was recorded in. Reading all ten frames shows that this form plays
    // too.
    byteLimit = 2000;
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 1));
    deliver(result(files.movie(), 1), files);
    ASSERT_EQ(store->items().size(), 1);
    const QString path = store->files().fileURL(store->items().first());
    int frames = 0;
    EXPECT_TRUE(MovieReader::readFrames(path, [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_EQ(frames, 10);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(captures().size(), 1);
}

TEST_F(RecordingDeliveryTest, NoResultLeavesNothing)
{
    const RecordingFiles::Reservation files = reserve();
    // With no result there was no movie either, yet the reservation had already made a sidecar and
    // an empty file under the final name. Both must go, which the two folder checks below cover.
    deliver(std::nullopt, files);
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("녹화된 화면이 없습니다")});
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(captures().isEmpty());
}

// A recording cut short by a full disk, or whose sound server went away, is not reported as a
// plain success: the stop's one message says so, and comes after the copy's confirmation.
TEST_F(RecordingDeliveryTest, TheStopsMessageSaysWhenTheDiskFilledOrTheSoundWentAway)
{
    const QString finished = QString::fromUtf8("녹화 완료 · 0:01");
    const QString full = QString::fromUtf8("디스크가 가득 차서 녹화를 0:01까지 저장했습니다");
    const QString soundGone = QString::fromUtf8(" · 소리 서버와 연결이 끊겨 그 뒤로는 소리가 없습니다");
    // Toasts and copies go into one list, so each case fixes their order as well as their text. A
    // plain success is announced before the copy, while a warning comes after it, so that the
    // copy's confirmation does not replace the warning.
    const struct {
        const char* name;
        RecordingFormat format;
        bool diskFull;
        bool soundLost;
        bool copyAfter;
        QStringList said; // toasts as "symbol: text", copies as "copy"
    } cases[] = {
        {"whole", RecordingFormat::mp4, false, false, false, {"record.circle: " + finished}},
        {"disk full", RecordingFormat::mp4, true, false, false, {"exclamationmark.triangle.fill: " + full}},
        {"sound gone", RecordingFormat::mp4, false, true, false,
         {"exclamationmark.triangle.fill: " + finished + soundGone}},
        {"both", RecordingFormat::mp4, true, true, false, {"exclamationmark.triangle.fill: " + full + soundGone}},
        {"disk full, copied", RecordingFormat::mp4, true, false, true,
         {"copy", "exclamationmark.triangle.fill: " + full}},
        {"whole, copied", RecordingFormat::mp4, false, false, true, {"record.circle: " + finished, "copy"}},
        {"GIF, disk full", RecordingFormat::gif, true, false, false,
         {"hourglass: " + QString::fromUtf8("GIF 만드는 중…"), "exclamationmark.triangle.fill: "
                                                                    + QString::fromUtf8("디스크가 가득 차서 녹화를 %1까지 저장했습니다")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingFiles::Reservation files = reserve(c.format);
        // Only the cases that lose the sound have a sound track to lose; the others are recorded
        // without one.
        ASSERT_TRUE(test::writeRecording(files.movie(), c.soundLost ? 1 : 0));
        ScreenRecorder::Result recorded = result(files.movie(), c.soundLost ? 1 : 0);
        recorded.diskFull = c.diskFull;
        recorded.soundLost = c.soundLost;
        QStringList said;
        RecordingDelivery::Services made = services(media);
        made.toast = [&](const QString& text, const QString& symbol, double) { said.append(symbol + ": " + text); };
        made.copyAfterCapture = [&] { return c.copyAfter; };
        made.copy = [&](const QUuid&) { said.append("copy"); };
        deliverWith(made, recorded, files, c.format);
        QStringList want = c.said;
        // The expected text holds a %1 for the playing time. An MP4's message uses the recorded
        // second, but a GIF's frames add up to their own length, so the value is taken from the
        // item just stored.
        if (c.format == RecordingFormat::gif) {
            // A GIF's playing time is its own.
            const std::optional<QString> duration = store->items().last().durationText();
            ASSERT_TRUE(duration);
            want.last() = want.last().arg(*duration);
        }
        EXPECT_EQ(said, want);
    }
}

// The toast the user sees, in either language (saved for a look at them).
TEST_F(RecordingDeliveryTest, TheCutShortMessagesShowInKoreanAndEnglish)
{
    const struct {
        bool english;
        bool diskFull;
        const char* shown;
        const char* shot;
    } cases[] = {
        {false, true, "디스크가 가득 차서 녹화를 0:01까지 저장했습니다", "disk-full-ko"},
        {true, true, "The disk is full: the recording was saved up to 0:01", "disk-full-en"},
        {false, false, "녹화 완료 · 0:01 · 소리 서버와 연결이 끊겨 그 뒤로는 소리가 없습니다", "sound-lost-ko"},
        {true, false, "Recording Finished · 0:01 · Sound server lost; no sound after that", "sound-lost-en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        // The language has to be set before the delivery, because the message is put together
        // while that runs. It holds for this pass only.
        test::ShownLanguage language(c.english);
        const RecordingFiles::Reservation files = reserve();
        ASSERT_TRUE(test::writeRecording(files.movie(), 1));
        ScreenRecorder::Result recorded = result(files.movie(), 1);
        recorded.diskFull = c.diskFull;
        // Exactly one of the two troubles is set in each case, so each message is seen by itself.
        recorded.soundLost = !c.diskFull;
        RecordingDelivery::Services made = services(media);
        // The real toast is shown here instead of being recorded, so the text is read back from
        // the panel's label.
        made.toast = Toast::show;
        deliverWith(made, recorded, files);
        const QLabel* text = Toast::panel()->findChild<QLabel*>(QStringLiteral("toastText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text().toStdString(), c.shown);
        Toast::panel()->grab().save(test::outputFolder("RecordingDelivery") + "/" + c.shot + ".png");
    }
}

// The disk is full while the recording is delivered: the capture is stored without its poster,
// and the next launch, with room again, makes it and has the card show it.
TEST_F(RecordingDeliveryTest, APosterTheFullDiskRefusedIsMadeAtTheNextLaunch)
{
    byteLimit = 2000; // the copy with the index in front does not fit either
    // Held by pointer so that the fault can start in one call of the step callback and end in
    // another. Writes between the mixed and the posterWritten steps meet a full disk; the ones
    // after that have room again.
    std::unique_ptr<FileFaults::Injected> full;
    reached = [&](RecordingDelivery::Services::Step step) {
        if (step == RecordingDelivery::Services::Step::mixed)
            full = std::make_unique<FileFaults::Injected>(FileFaults::Fault{FileFaults::Step::write, 0, ENOSPC});
        if (step == RecordingDelivery::Services::Step::posterWritten)
            full.reset();
    };
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 1));
    ScreenRecorder::Result recorded = result(files.movie(), 1);
    recorded.diskFull = true;
    deliver(recorded, files);
    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem item = store->items().first();
    ASSERT_FALSE(QFile::exists(store->files().poster(item.id))) << "the full disk took no poster";
    EXPECT_EQ(toasts.last(), QString::fromUtf8("디스크가 가득 차서 녹화를 0:01까지 저장했습니다"));

    reached = {};
    relaunch();
    QObject observer;
    QList<QUuid> updated;
    center.observe(Notifications::storeItemDidUpdate, &observer, [&](const Notification& n) {
        updated.append(n.userInfo.value(QStringLiteral("id")).toUuid());
    });
    // The file and the notification are awaited separately: a poster on the disk does not yet
    // prove that a card already on screen was told to load it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(store->files().poster(item.id)); }, 20000));
    QImageReader poster(store->files().poster(item.id));
    // The poster has the movie's pixel size, not the 160 by 120 points of the region.
    EXPECT_EQ(poster.size(), QSize(320, 240));
    EXPECT_TRUE(test::waitUntil([&] { return updated.contains(item.id); }, 5000)) << "the card takes the new picture";
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_TRUE(store->items().first().isOnStack);
    const std::optional<QImage> card = store->thumbnail(store->items().first());
    ASSERT_TRUE(card);
    card->save(test::outputFolder("RecordingDelivery") + "/poster-after-relaunch.png");
}

TEST_F(RecordingDeliveryTest, ARecordingCutOffByACrashIsStoredClosedAtTheNextLaunch)
{
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 1));
    // A second one died before its first frame: nothing to keep.
    const RecordingFiles::Reservation empty = reserve();
    // The same store is kept and nothing is adopted, so the item that appears can only come from
    // recovery.
    RecordingDelivery::recover(services(media));
    ASSERT_TRUE(test::waitUntil([&] { return store->items().size() == 1; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return leftovers().isEmpty(); }, 5000));
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.fileName, QFileInfo(files.reserved()).fileName()) << "the name held at the start";
    EXPECT_FALSE(item.isOnStack);
    EXPECT_TRUE(item.closedAt);
    EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
    EXPECT_NEAR(item.duration.value_or(0), 1.0, 0.1);
    // The empty recording had reserved the name ending in "(2)", so a single entry also shows that
    // its placeholder was removed.
    EXPECT_EQ(captures(), QStringList{item.fileName});
}

// Recordings cut off by a crash, met by a launch whose media module is missing, where every movie
// read finds nothing: they stay as they are, with no word of a cut-off, and the launch after, with
// the module back, stores them.
TEST_F(RecordingDeliveryTest, ARecordingThatCannotBeReadNowWaitsForALaterLaunch)
{
    const RecordingFiles::Reservation movie = reserve();
    ASSERT_TRUE(test::writeRecording(movie.movie(), 1));
    const RecordingFiles::Reservation gifMovie = reserve(RecordingFormat::gif);
    ASSERT_TRUE(test::writeRecording(gifMovie.movie(), 0));
    const auto gif = reserveUniqueURL(store->files().capturesDirectory(), "Kivano GIF", "gif");
    ASSERT_TRUE(gif);
    ASSERT_TRUE(GIFMaker::make({gifMovie.movie(), *gif, 10, 160}));
    // The note holds the GIF's file name, frame rate, width and original scale. With the GIF
    // already made, this is a crash after the conversion but before the item was stored.
    ASSERT_TRUE(gifMovie.noteGif({QFileInfo(*gif).fileName(), 10, 640, 2}));
    // Names and bytes are taken before the launch without the module, because the claim is that it
    // changes nothing at all.
    const QStringList leftBehind = leftovers();
    const QStringList captured = captures();
    const QByteArray movieBytes = test::readFile(movie.movie());
    const QByteArray gifMovieBytes = test::readFile(gifMovie.movie());

    // What the program's media calls answer without the module.
    const std::unique_ptr<MediaCalls> withoutModule = MediaCalls::unavailable();
    QStringList logged;
    {
        test::LoggedLines lines;
        relaunch(*withoutModule);
        // That nothing happened can only be checked once the work is over: first the pool's
        // threads finish, then the events they may have posted to this thread are handled.
        // Checking earlier could pass while a change was still on its way.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        logged = lines.lines();
    }
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(leftovers(), leftBehind);
    EXPECT_EQ(captures(), captured);
    EXPECT_EQ(test::readFile(movie.movie()), movieBytes);
    EXPECT_EQ(test::readFile(gifMovie.movie()), gifMovieBytes);
    EXPECT_TRUE(logged.filter("cut off").isEmpty()) << logged.join('\n').toStdString();

    // This time the media calls work, and the untouched sidecars and movies are enough to store
    // both recordings under the ids they were given at the start.
    relaunch();
    ASSERT_TRUE(test::waitUntil([&] { return store->items().size() == 2 && leftovers().isEmpty(); }, 20000))
        << leftovers().join(' ').toStdString();
    for (const CaptureItem& item : store->items()) {
        EXPECT_EQ(item.sourceApp, QStringLiteral("Editor"));
        EXPECT_GT(item.duration.value_or(0), 0.5) << item.fileName.toStdString();
    }
    EXPECT_TRUE(store->item(movie.id()));
    EXPECT_TRUE(store->item(gifMovie.id()));
}

// A copy that the process ended while making (the movie with its index in front) is only ever a
// copy: the next launch removes it, and nothing else in the folder.
TEST_F(RecordingDeliveryTest, ACopyCutOffByACrashIsRemovedAtTheNextLaunch)
{
    // No reservation is made in this test, so the folder has to be created by hand.
    ASSERT_TRUE(QDir().mkpath(store->files().recordingsDirectory()));
    const QString copy = store->files().recordingsDirectory() + "/.faststart-7C1E2B6A-0D3F-4B8E-9A51-2F64C08D13E7.mp4";
    ASSERT_TRUE(test::writeFile(copy, "the first half of a movie"));
    // Much the same name but without the leading dot and the id, to show that the clean-up does
    // not remove everything that mentions faststart.
    const QString other = store->files().recordingsDirectory() + "/faststart-notes.mp4";
    ASSERT_TRUE(test::writeFile(other, "not a copy"));
    relaunch();
    EXPECT_EQ(leftovers(), QStringList{"faststart-notes.mp4"});
    EXPECT_TRUE(store->items().isEmpty());
}

// What the sidecar says of the GIF decides how a GIF recording cut off by a crash comes back:
// a whole GIF with its movie as the original, else the movie alone.
TEST_F(RecordingDeliveryTest, AGifRecordingCutOffByACrashComesBackByWhatItsSidecarSays)
{
    // The frame rate is a raw JSON value so that wrong types and sizes can be written. A string,
    // or a number too large for an int, must give 15. The 0 of the cut-off case is never compared,
    // because that case ends before the document is read.
    const struct {
        const char* name;
        bool gifMade; // else its name is still held empty
        QJsonValue fps; // as the sidecar says it
        int documentFps;
    } cases[] = {
        {"made", true, 10, 10},
        {"conversion cut off", false, 10, 0},
        {"a damaged frame rate", true, "fast", 15},
        {"a frame rate beyond an int", true, 1e300, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one store, so each counts from what was there before it.
        const qsizetype before = store->items().size();
        const RecordingFiles::Reservation files = reserve(RecordingFormat::gif);
        ASSERT_TRUE(test::writeRecording(files.movie(), 0));
        const auto gif = reserveUniqueURL(store->files().capturesDirectory(), "Kivano GIF", "gif");
        ASSERT_TRUE(gif);
        if (c.gifMade) {
            ASSERT_TRUE(GIFMaker::make({files.movie(), *gif, 10, 160}));
        }
        // The note says 640 wide although the GIF is made at 160. A 640 in the recovered document
        // therefore comes from the note and not from the picture.
        ASSERT_TRUE(files.noteGif({QFileInfo(*gif).fileName(), 10, 640, 2}));
        QJsonObject sidecar = QJsonDocument::fromJson(test::readFile(files.sidecar())).object();
        QJsonObject note = sidecar.value("gif").toObject();
        note.insert("fps", c.fps);
        // The nested object was taken out as a copy, so it must be put back for the new frame rate
        // to reach the file.
        sidecar.insert("gif", note);
        ASSERT_TRUE(test::writeFile(files.sidecar(), QJsonDocument(sidecar).toJson()));

        const QStringList held = RecordingDelivery::recover(services(media));
        // The answer is there at once, before the item is stored: a whole GIF is among the
        // returned names, while one still empty is not.
        EXPECT_EQ(held.contains(QFileInfo(*gif).fileName()), c.gifMade);
        ASSERT_TRUE(
            test::waitUntil([&] { return store->items().size() == before + 1 && leftovers().isEmpty(); }, 20000));
        const CaptureItem item = store->items().last();
        EXPECT_EQ(item.id, files.id()) << "the record's id chosen at the start";
        EXPECT_FALSE(item.isOnStack);
        if (!c.gifMade) {
            EXPECT_EQ(item.fileName, QFileInfo(files.reserved()).fileName());
            EXPECT_FALSE(item.originalScale);
            // Without a whole GIF the movie itself became the capture, so there is no original and
            // no trim document to check.
            continue;
        }
        EXPECT_EQ(item.fileName, QFileInfo(*gif).fileName());
        EXPECT_EQ(item.originalScale, std::optional<qint64>(2));
        EXPECT_TRUE(store->canTrim(item));
        EXPECT_FALSE(QFile::exists(files.reserved())) << "the movie's held name is let go";
        const auto document =
            TrimDocument::decoded(test::readFile(store->files().editDocument(item.id)));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->options.gifFPS, c.documentFps);
        EXPECT_EQ(document->options.gifWidth, 640);
    }
}

TEST_F(RecordingDeliveryTest, AGifKeepsItsMovieAndTrimDocument)
{
    // The region is 160 points wide and the movie 320 pixels. A limit of 1280 gives the smaller
    // 160, so 160 / 160 is scale 1; a limit of 0 keeps all 320, and 320 / 160 is scale 2.
    const struct {
        int gifWidth;
        QSize gif;
        qint64 scale;
    } cases[] = {
        {1280, {160, 120}, 1}, // never wider than the region in points
        {0, {320, 240}, 2},    // the original pixels
    };
    for (const auto& c : cases) {
        gifWidth = c.gifWidth;
        toasts.clear();
        // The reservation is made for an MP4 while the delivery is told to make a GIF; the
        // delivery's own format argument decides the outcome.
        const RecordingFiles::Reservation files = reserve();
        ASSERT_TRUE(test::writeRecording(files.movie(), 0));
        deliver(result(files.movie(), 0), files, RecordingFormat::gif);

        const CaptureItem item = store->items().last();
        EXPECT_TRUE(item.fileName.endsWith(".gif")) << item.fileName.toStdString();
        EXPECT_EQ(QSize(int(item.pixelWidth), int(item.pixelHeight)), c.gif);
        EXPECT_EQ(item.scale, c.scale);
        EXPECT_EQ(item.originalScale, 2) << "the recording's own scale";
        // GIF frame delays are whole hundredths of a second, so their sum can miss the second
        // slightly.
        EXPECT_NEAR(item.duration.value_or(0), 1.0, 0.011);
        EXPECT_EQ(QImageReader(store->files().fileURL(item)).size(), c.gif);
        EXPECT_EQ(toasts, (QStringList{QString::fromUtf8("GIF 만드는 중…"), QString::fromUtf8("녹화 완료 · 0:01")}));

        const QString original = store->files().originalMovie(item.id);
        const auto info = MovieReader::probe(original);
        ASSERT_TRUE(info) << "the movie is kept as the GIF's source";
        EXPECT_EQ(info->count(MovieReader::Track::Kind::video), 1);
        const auto document =
            TrimDocument::decoded(test::readFile(store->files().editDocument(item.id)));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->start, 0);
        EXPECT_FALSE(document->end);
        EXPECT_EQ(document->sourceScale, 2);
        // The document stores the width as it was set, 1280 in the first case, and not the 160
        // that the GIF came out at.
        EXPECT_EQ(document->options, (ExportOptions{ExportOptions::Format::gif, ExportOptions::VideoSize::original,
                                                    true, 15, c.gifWidth}));
        // Nothing has been trimmed or changed yet, so the current options and the original ones
        // must agree.
        EXPECT_EQ(document->original, document->options);
        EXPECT_FALSE(QFile::exists(files.reserved())) << "the movie's held name is let go";
        EXPECT_TRUE(leftovers().isEmpty());
    }
    EXPECT_EQ(captures().size(), 2) << "two GIFs, nothing else";
}

// Neither the copy of the movie nor the movie itself can be renamed into the originals folder:
// the GIF is delivered without its source, and the movie stays with its sidecar for the next
// launch, which keeps it as the GIF's original.
TEST_F(RecordingDeliveryTest, AMovieThatCouldNotBeKeptBecomesTheGifsOriginalAtTheNextLaunch)
{
    std::optional<FileFaults::Injected> fault;
    reached = [&](RecordingDelivery::Services::Step step) {
        // The fault starts only after the GIF is written, so the GIF gets its place and just the
        // keeping of the movie fails.
        if (step == RecordingDelivery::Services::Step::gifWritten)
            fault.emplace(FileFaults::Fault{FileFaults::Step::place, 0, EIO, 2});
    };
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 0));
    deliver(result(files.movie(), 0), files, RecordingFormat::gif);
    // The fault has to end before the relaunch, which needs the same kind of rename to succeed.
    fault.reset();

    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem delivered = store->items().first();
    EXPECT_EQ(delivered.kind(), CaptureItem::Kind::gif);
    // Without a kept movie the item has no original scale and cannot be trimmed, yet the message
    // is still the ordinary success.
    EXPECT_FALSE(delivered.originalScale);
    EXPECT_FALSE(store->canTrim(delivered));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("녹화 완료 · 0:01"));
    EXPECT_EQ(leftovers(), (QStringList{QFileInfo(files.sidecar()).fileName(), QFileInfo(files.movie()).fileName()}))
        << "the movie is left where the next launch finds it";

    relaunch();
    ASSERT_TRUE(test::waitUntil([&] { return leftovers().isEmpty(); }, 20000));
    // Still one item: recovery adds the movie to the record that has the same id instead of
    // storing a second capture.
    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.id, delivered.id);
    EXPECT_EQ(item.fileName, delivered.fileName);
    EXPECT_EQ(item.originalScale, std::optional<qint64>(2));
    EXPECT_TRUE(store->canTrim(item));
    EXPECT_TRUE(MovieReader::probe(store->files().originalMovie(item.id)));
    EXPECT_EQ(captures(), QStringList{item.fileName}) << "the movie's held name is let go";
}

TEST_F(RecordingDeliveryTest, AFailedGifKeepsTheRecordingAsAnMp4)
{
    // Makes deliver use the media calls whose GIF writing fails; reading and storing the movie
    // work as usual.
    gifFails = true;
    const RecordingFiles::Reservation files = reserve();
    ASSERT_TRUE(test::writeRecording(files.movie(), 0));
    deliver(result(files.movie(), 0), files, RecordingFormat::gif);

    ASSERT_EQ(store->items().size(), 1);
    const CaptureItem item = store->items().first();
    EXPECT_EQ(item.fileName, "Kivano 2026-03-05 at 14.07.09.mp4");
    EXPECT_EQ(item.scale, 2);
    // The result is an ordinary video capture, with neither an original nor a trim document,
    // though a GIF had been asked for.
    EXPECT_FALSE(item.originalScale);
    EXPECT_EQ(item.duration, 1.0);
    EXPECT_TRUE(QFile::exists(store->files().poster(item.id)));
    EXPECT_FALSE(QFile::exists(store->files().editDocument(item.id)));
    EXPECT_EQ(toasts.last(), QString::fromUtf8("GIF를 만들지 못했습니다: GIF 파일을 만들지 못했습니다"));
    int frames = 0;
    EXPECT_TRUE(MovieReader::readFrames(store->files().fileURL(item), [&](const QImage&, double) { return ++frames > 0; }));
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(captures(), QStringList{item.fileName}) << "no GIF name left behind";
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(RecordingDeliveryScale, PixelsOverPointsRoundedAtLeastOne)
{
    EXPECT_EQ(RecordingDelivery::recordingScale(1600, 800), 2);
    EXPECT_EQ(RecordingDelivery::recordingScale(800, 800), 1);
    EXPECT_EQ(RecordingDelivery::recordingScale(1200, 800), 2); // 1.5 rounds away from zero
    // A width of zero points is treated like one point, 16 / 1, so there is no division by zero.
    EXPECT_EQ(RecordingDelivery::recordingScale(16, 0), 16);
    // 10 / 800 rounds to 0 and is raised to 1, since a scale of 0 would be no use as a divisor.
    EXPECT_EQ(RecordingDelivery::recordingScale(10, 800), 1);
}
