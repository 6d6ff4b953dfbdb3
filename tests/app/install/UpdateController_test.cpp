#include "app/install/FeedUpdateController.h"
#include "app/shell/Relaunch.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileFaults.h"
#include "support/CapturedOutput.h"
#include "support/TempHome.h"
#include "support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

const QString kIdentifier = "ai.tamberlin.kivano";
// An upper limit for a check to end; the waits return as soon as their condition holds.
constexpr int kWaitMs = 30'000;

using Notice = std::optional<UpdateNotice>;
Notice available(const QString& v) { return UpdateNotice{UpdateNotice::Kind::available, v}; }
Notice ready(const QString& v) { return UpdateNotice{UpdateNotice::Kind::readyToInstall, v}; }

// A file that cannot be opened reads as empty, so a missing file fails a comparison with its
// expected text.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString buildIn(const QString& folder)
{
    QFile file(folder + "/Info.json");
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("CFBundleVersion").toString();
}

// A running copy of build 40 in home/Apps/Kivano, its feed and archives served on loopback.
class UpdateControllerTest : public ::testing::Test {
protected:
    // The order of the members counts: the defaults and the paths are built from home, and the
    // controller comes last so that it is destroyed before everything it points to.
    TempHome home;
    SigningKeys keys = SigningKeys::generate();
    LoopbackFiles server;
    UserDefaults defaults{"test.updates", home.configHome()};
    QString apps = home.path() + "/Apps";
    QString folder = apps + "/Kivano";
    QString downloads = home.path() + "/.cache/updates";
    // The updater's clock, in seconds. It stands still unless a test moves it, so being due
    // depends on the test and not on how long it runs.
    double now = 800'000'000;

    RecordingController::Phase phase = RecordingController::Phase::idle;
    bool quitAllowed = true;
    // When set, the quit's answer is kept in waitingAnswer instead of being given at once, like a
    // quit that first has to ask the user.
    bool quitWaits = false;
    std::function<void(bool)> waitingAnswer;
    int quits = 0;
    QStringList toasts;
    QList<std::pair<QString, QStringList>> helpers;
    QList<UserCheckOutcome> outcomes;
    // The install action handed to the latest dialog; calling it stands for pressing the dialog's
    // button.
    std::function<void()> installFromDialog;
    std::unique_ptr<FeedUpdateController> controller;

    void SetUp() override
    {
        // The installed copy must be on disk before the controller is made for its folder.
        writeAppFolder(folder, kIdentifier, "40");
        controller = std::make_unique<FeedUpdateController>(setup(), environment());
    }

    // Describes build 40 as the running copy. The clock is passed as a function, so moving now
    // reaches an updater that already exists.
    Updater::Setup setup()
    {
        return {UpdateFeed{QUrl(server.url("/feed.json")), keys.publicBase64()},
                folder,
                kIdentifier,
                "40",
                downloads,
                true,
                &defaults,
                [this] { return now; }};
    }

    FeedUpdateController::Environment environment()
    {
        FeedUpdateController::Environment e;
        e.recordingPhase = [this] { return phase; };
        e.toast = [this](const QString& text, const QString&, double) { toasts << text; };
        e.quit = [this](std::function<void(bool)> answer) {
            // Counts requests to quit, including refused ones. The program does not really end, so
            // a test calls applicationWillTerminate() itself.
            ++quits;
            if (quitWaits)
                waitingAnswer = std::move(answer);
            else
                answer(quitAllowed);
        };
        e.startDetached = [this](const QString& program, const QStringList& arguments) -> std::optional<QString> {
            // Records the command and starts nothing, so a test can compare the program and its
            // arguments.
            helpers.append({program, arguments});
            return std::nullopt;
        };
        e.showOutcome = [this](const UserCheckOutcome& outcome, std::function<void()> install) {
            outcomes.append(outcome);
            installFromDialog = std::move(install);
        };
        return e;
    }

    // The reference is good until the controller is replaced, so tests call this each time instead
    // of keeping it.
    Updater& updater() { return *controller->standard(); }

    // Puts a release on the feed; the archive is signed with the running copy's key unless
    // another signature is given.
    void publish(const QString& build, const QByteArray& archive, std::optional<QByteArray> signature = std::nullopt,
                 std::optional<qint64> length = std::nullopt)
    {
        // The path carries the build, so requests for each archive can be counted apart.
        const QString path = "/kivano-" + build + ".tar.gz";
        server.answers[path] = {200, archive, {}};
        // Build 41 is offered as version 1.41. The length and signature match the archive unless a
        // test passes others, which is how a mismatch is made.
        QJsonObject item{{"version", "1." + build},
                         {"build", build},
                         {"url", server.url(path)},
                         {"length", length.value_or(archive.size())},
                         {"ed25519", QString::fromLatin1(signature.value_or(keys.sign(archive)).toBase64())}};
        // Replaces the whole feed with this one item. Archives published earlier stay on the
        // server.
        server.answers["/feed.json"] = {200, QJsonDocument(QJsonObject{{"items", QJsonArray{item}}}).toJson(), {}};
    }

    void publish(const QString& build) { publish(build, appFolderArchive(kIdentifier, build).gzipped()); }

    // A check the user starts, waited for until its dialog would show.
    UserCheckOutcome userCheck()
    {
        // Waits for one more outcome than before, so the result of an earlier check in the same
        // test is not taken for this one.
        const qsizetype before = outcomes.size();
        controller->checkForUpdates();
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcomes.size() > before; }, kWaitMs));
        // Taken with value(), so a wait that timed out with no outcome gives a default one instead
        // of reading at index -1.
        return outcomes.value(outcomes.size() - 1);
    }

    // A scheduled look; true when it started a check, which is then waited for.
    bool scheduledTick()
    {
        // A check is running if one was possible before the tick and is not possible after it.
        // Both halves are needed: an updater that cannot check at all would otherwise look like
        // one that is busy.
        const bool couldCheck = updater().canCheckNow();
        updater().tick();
        if (!couldCheck || updater().canCheckNow())
            return false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return updater().canCheckNow(); }, kWaitMs));
        return true;
    }

    QStringList stagings() const
    {
        // Staging folders start with a dot, so they are listed only with the Hidden flag.
        return QDir(apps).entryList({".Kivano.update-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QStringList downloadsLeft() const
    {
        return QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(UpdateControllerTest, AValidUpdateIsReadyAndSwappedInAtQuit)
{
    publish("41");
    // Starts capturing before the check, as the line is logged while the check runs.
    LoggedLines log;
    const UserCheckOutcome outcome = userCheck();
    EXPECT_EQ(outcome.kind, UserCheckOutcome::Kind::readyToInstall) << outcome.message.toStdString();
    EXPECT_EQ(outcome.version, "1.41");
    EXPECT_EQ(controller->notice(), ready("1.41"));
    EXPECT_TRUE(log.lines().contains("Kivano: update 1.41 will install on quit"));
    ASSERT_EQ(stagings().size(), 1);
    // The new build lies unpacked beside the app folder, and the archive it came from is already
    // deleted.
    EXPECT_EQ(buildIn(apps + "/" + stagings().front()), "41");
    EXPECT_TRUE(downloadsLeft().isEmpty());
    // Nothing is installed before the quit.
    EXPECT_EQ(buildIn(folder), "40");

    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "41");
    // The swap replaces the whole folder, so the program file and the library's link are checked
    // along with the build number.
    EXPECT_EQ(readAll(folder + "/bin/kivano"), "new");
    EXPECT_EQ(QFile::symLinkTarget(folder + "/lib/libkivano.so"), folder + "/lib/libkivano.so.1");
    EXPECT_TRUE(stagings().isEmpty()) << "the old copy went to the Trash";
    // The Trash shows and restores it as the app folder it was swapped out of.
    const QString trashInfo = home.dataHome() + "/Trash/info";
    const QStringList infos = QDir(trashInfo).entryList({"*.trashinfo"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(infos.size(), 1);
    // The path is percent-encoded with its slashes kept. The line breaks on both sides make this
    // match the whole entry rather than a part of a longer path.
    EXPECT_TRUE(readAll(trashInfo + "/" + infos.front()).contains("\nPath=" + QUrl::toPercentEncoding(folder, "/") + "\n"));
    EXPECT_TRUE(helpers.isEmpty()) << "an ordinary quit does not reopen the program";
}

TEST_F(UpdateControllerTest, EachUntrustworthyDownloadIsDiscardedWithItsStaging)
{
    const SigningKeys stranger = SigningKeys::generate();
    const QByteArray valid = appFolderArchive(kIdentifier, "41").gzipped();
    QByteArray tampered = valid;
    // Flips one bit in the middle. The size stays the same, so the length still agrees and the
    // signature has to catch the change.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    const auto archive = [](TarBuilder tar) { return tar.gzipped(); };
    struct Case {
        const char* name;
        QByteArray archive;
        std::optional<QByteArray> signature;
        std::optional<qint64> length;
    };
    // The first two cases fail on the signature and the next two on a length wrong by one byte.
    // The rest are signed with the right key and have the right length, so what must refuse them
    // is their content.
    const Case cases[] = {
        {"signed by another key", valid, stranger.sign(valid), {}},
        {"changed after signing", tampered, keys.sign(valid), {}},
        {"longer than its item says", valid, {}, valid.size() - 1},
        {"shorter than its item says", valid, {}, valid.size() + 1},
        {"a member named with ..", archive(appFolderArchive(kIdentifier, "41").file("./bin/../../evil", "x")), {}, {}},
        {"an absolute member", archive(appFolderArchive(kIdentifier, "41").file("/tmp/evil", "x")), {}, {}},
        {"a link to an absolute path", archive(appFolderArchive(kIdentifier, "41").symlink("./etc", "/etc")), {}, {}},
        {"a link out of the folder", archive(appFolderArchive(kIdentifier, "41").symlink("./bin/up", "../../..")), {}, {}},
        {"a FIFO", archive(appFolderArchive(kIdentifier, "41").fifo("./bin/pipe")), {}, {}},
        {"another program's information", archive(appFolderArchive("com.example.other", "41")), {}, {}},
        {"another build's information", archive(appFolderArchive(kIdentifier, "42")), {}, {}},
        {"not an archive", QByteArray("plain text, signed"), {}, {}},
    };
    // All cases share one controller and one home, so something left behind by one would also show
    // up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item says build 41 each time, which is what makes the archive that holds build 42 a
        // mismatch.
        publish("41", c.archive, c.signature, c.length);
        const UserCheckOutcome outcome = userCheck();
        EXPECT_EQ(outcome.kind, UserCheckOutcome::Kind::failed);
        EXPECT_FALSE(outcome.message.isEmpty());
        EXPECT_EQ(controller->notice(), std::nullopt);
        EXPECT_TRUE(stagings().isEmpty()) << stagings().join(", ").toStdString();
        EXPECT_TRUE(downloadsLeft().isEmpty()) << downloadsLeft().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.path() + "/evil"));
        // A quit after a refused download must find nothing to swap in.
        controller->applicationWillTerminate();
        EXPECT_EQ(buildIn(folder), "40");
    }
}

TEST_F(UpdateControllerTest, RedirectsAreTakenOnlyToAddressesTheFeedRuleAllows)
{
    publish("41");
    const QString archivePath = "/kivano-41.tar.gz";
    const LoopbackFiles::Answer archive = server.answers[archivePath];
    server.answers["/moved.tar.gz"] = archive;
    // The first redirect leads to plain http on another host, and the check has to fail instead of
    // following it.
    server.answers[archivePath] = {302, {}, {"Location: http://example.com/kivano-41.tar.gz"}};
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::failed);
    EXPECT_FALSE(server.requested.contains("/moved.tar.gz"));
    EXPECT_TRUE(stagings().isEmpty());

    // The item and the archive are the same as before; just the redirect's target differs. It now
    // stays on the loopback server, from which the feed itself is read.
    server.answers[archivePath] = {302, {}, {"Location: " + server.url("/moved.tar.gz").toLatin1()}};
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    EXPECT_TRUE(server.requested.contains("/moved.tar.gz"));
}

TEST_F(UpdateControllerTest, WhileAnUpdateWaitsNoScheduledCheckRuns)
{
    // With this setting a scheduled check also downloads, so it ends with an update ready and not
    // merely announced.
    defaults.set(Updater::automaticallyDownloadsKey, true);
    publish("41");
    ASSERT_TRUE(scheduledTick());
    EXPECT_EQ(controller->notice(), ready("1.41"));
    const qsizetype feedReads = server.requested.count("/feed.json");

    publish("42");
    // Three intervals on, a check is long due by the clock, so the waiting update is the one thing
    // that holds it back.
    now += 3 * UpdateSchedule::kIntervalSeconds;
    EXPECT_FALSE(scheduledTick());
    EXPECT_EQ(server.requested.count("/feed.json"), feedReads);
    EXPECT_EQ(controller->notice(), ready("1.41"));
    ASSERT_EQ(stagings().size(), 1);
    // The staged copy is still build 41 although the feed already offers 42.
    EXPECT_EQ(buildIn(apps + "/" + stagings().front()), "41");
}

TEST_F(UpdateControllerTest, AUserCheckThatFindsANewerBuildReplacesTheWaitingOne)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    const QString first = stagings().value(0);

    // The same build again is ready at once, nothing downloaded twice.
    const qsizetype archiveReads = server.requested.count("/kivano-41.tar.gz");
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    EXPECT_EQ(server.requested.count("/kivano-41.tar.gz"), archiveReads);

    publish("42");
    const UserCheckOutcome outcome = userCheck();
    EXPECT_EQ(outcome.kind, UserCheckOutcome::Kind::readyToInstall);
    EXPECT_EQ(controller->notice(), ready("1.42"));
    // The older staging folder is removed once the newer one is ready, so a single copy waits for
    // the quit.
    ASSERT_EQ(stagings().size(), 1);
    EXPECT_NE(stagings().front(), first);
    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "42");
}

TEST_F(UpdateControllerTest, AFailedCheckLeavesTheWaitingUpdateInPlace)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    // A well-formed archive of a newer build whose signature comes from a key the running copy
    // does not know.
    const QByteArray bad = appFolderArchive(kIdentifier, "42").gzipped();
    publish("42", bad, SigningKeys::generate().sign(bad));
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::failed);
    // The waiting copy may be replaced only after the newer one has passed its checks. Removing it
    // earlier would lose a good update to a bad download.
    EXPECT_EQ(controller->notice(), ready("1.41"));
    ASSERT_EQ(stagings().size(), 1);
    EXPECT_EQ(buildIn(apps + "/" + stagings().front()), "41");
}

TEST_F(UpdateControllerTest, AScheduledFindIsShownUntilTheUserChecks)
{
    publish("41");
    ASSERT_TRUE(scheduledTick());
    // Automatic downloading has not been turned on here, so the scheduled check stops at
    // announcing the version.
    EXPECT_EQ(controller->notice(), available("1.41"));
    EXPECT_FALSE(server.requested.contains("/kivano-41.tar.gz")) << "downloads wait for the user";
    EXPECT_TRUE(outcomes.isEmpty()) << "a scheduled check shows no dialog";
    EXPECT_TRUE(defaults.hasStoredValue(Updater::lastCheckTimeKey));

    // Less than a day later nothing is due.
    now += UpdateSchedule::kIntervalSeconds / 2;
    // Half an interval after the last check is too early.
    EXPECT_FALSE(scheduledTick());

    // On an announced update this starts a user check, which downloads the archive and ends in a
    // dialog. On one that is ready it asks to quit instead, as a later test shows.
    controller->openNotice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWaitMs));
    EXPECT_EQ(outcomes.front().kind, UserCheckOutcome::Kind::readyToInstall);
    EXPECT_EQ(controller->notice(), ready("1.41"));
}

TEST_F(UpdateControllerTest, NothingNewerEndsTheShownNotice)
{
    publish("41");
    ASSERT_TRUE(scheduledTick());
    ASSERT_EQ(controller->notice(), available("1.41"));
    // The feed now offers the running build itself, and an equal build is not newer.
    publish("40");
    // Exactly one interval later is already due, so the limit itself counts.
    now += UpdateSchedule::kIntervalSeconds;
    ASSERT_TRUE(scheduledTick());
    EXPECT_EQ(controller->notice(), std::nullopt);
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::upToDate);
}

TEST_F(UpdateControllerTest, StartingRemovesWhatEarlierRunsLeftAndChecksWhenDue)
{
    // Looks like a staging folder from a run that ended early. The one below differs just in the
    // program's name and has to stay.
    writeAppFolder(apps + "/.Kivano.update-left", kIdentifier, "41");
    writeAppFolder(apps + "/.Other.update-kept", kIdentifier, "41");
    publish("41");
    // Removes the leftovers and starts the first check within this call. The line after it can
    // therefore look for staging folders without waiting.
    updater().start();
    EXPECT_TRUE(stagings().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(apps + "/.Other.update-kept")) << "another program's folder";
    EXPECT_TRUE(QFileInfo::exists(folder + "/Info.json"));
    EXPECT_FALSE(updater().canCheckNow()) << "never checked: due at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->notice().has_value(); }, kWaitMs));
    // Announced and not ready: the check at start follows the same download rule as later
    // scheduled ones.
    EXPECT_EQ(controller->notice(), available("1.41"));
}

TEST_F(UpdateControllerTest, AutomaticChecksOffMeansNoScheduledCheck)
{
    publish("41");
    updater().setAutomaticallyChecks(false);
    EXPECT_FALSE(scheduledTick());
    // Not even the feed is read.
    EXPECT_TRUE(server.requested.isEmpty());
}

TEST_F(UpdateControllerTest, InstallingNowIsRefusedWhileRecordingAndThenQuitsAndReopens)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    phase = RecordingController::Phase::recording;
    // While recording, the install action shows a toast and goes no further: no quit is asked for
    // and the update goes on waiting.
    installFromDialog();
    EXPECT_EQ(toasts, QStringList{"녹화를 마친 뒤에 설치하세요"});
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(controller->notice(), ready("1.41"));

    phase = RecordingController::Phase::idle;
    ASSERT_TRUE(controller->installNow());
    // installNow() returns the action instead of running it, hence the second pair of parentheses.
    controller->installNow()();
    EXPECT_EQ(quits, 1);
    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "41");
    // This quit was asked for by an install, so the helper is recorded once. It gets this
    // process's ID and the program's path in the swapped folder.
    ASSERT_EQ(helpers.size(), 1);
    EXPECT_EQ(helpers.front().first, Relaunch::kShell);
    EXPECT_EQ(helpers.front().second,
              Relaunch::updateHelperArguments(QCoreApplication::applicationPid(), folder + "/bin/kivano"));
}

TEST_F(UpdateControllerTest, AQuitTheGuardRefusesReopensNothingLater)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    quitAllowed = false;
    // Opening the notice of a ready update asks to quit; the guard refuses, and the wish to reopen
    // must be dropped with that quit.
    controller->openNotice();
    EXPECT_EQ(quits, 1);
    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "41") << "the update still installs at the quit that comes";
    // The quit that comes later is an ordinary one, and it installs without reopening.
    EXPECT_TRUE(helpers.isEmpty());
}

TEST_F(UpdateControllerTest, AWaitingQuitTheUserCancelsReopensNothingLater)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    // The answer is kept back, so the install stands between asking to quit and knowing whether
    // the quit goes ahead.
    quitWaits = true;
    controller->installNow()();
    ASSERT_TRUE(waitingAnswer);
    // Unlike the refusal in the test before, this one arrives after the install action has
    // returned.
    waitingAnswer(false);
    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "41") << "the update still installs at the quit that comes";
    EXPECT_TRUE(helpers.isEmpty()) << "the cancelled quit's reopening is not kept for a later one";
}

TEST_F(UpdateControllerTest, AWaitingQuitThatEndsReopensTheProgram)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    quitWaits = true;
    controller->installNow()();
    ASSERT_TRUE(waitingAnswer);
    // The late answer allows the quit, so the reopening asked for earlier still holds at
    // termination.
    waitingAnswer(true);
    controller->applicationWillTerminate();
    EXPECT_EQ(helpers.size(), 1);
}

TEST_F(UpdateControllerTest, AWaitingCopyThatChangedIsNotSwappedIn)
{
    publish("41");
    ASSERT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall);
    // Writes build 39 over the staged build 41. The copy has to be looked at again at the quit,
    // since its checks at download time no longer describe it.
    writeAppFolder(apps + "/" + stagings().front(), kIdentifier, "39");
    controller->applicationWillTerminate();
    EXPECT_EQ(buildIn(folder), "40");
}

TEST_F(UpdateControllerTest, APlacementThatCannotBeUpdatedNeverChecks)
{
    Updater::Setup fixed = setup();
    fixed.updatable = false;
    // Replaces the controller from SetUp() with one whose placement rules out updates.
    controller = std::make_unique<FeedUpdateController>(fixed, environment());
    publish("41");
    EXPECT_FALSE(updater().canCheckNow());
    EXPECT_FALSE(scheduledTick());
    controller->checkForUpdates();
    // There is no wait here: the failure has to be reported within the call itself, as no check
    // runs that could report it later.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.front().kind, UserCheckOutcome::Kind::failed);
    EXPECT_TRUE(server.requested.isEmpty());

    // A copy under /tmp or in the runtime folder does not count as a place that can be updated.
    EXPECT_FALSE(Updater::canUpdate("/tmp/kivano-unpacked/Kivano"));
    EXPECT_FALSE(Updater::canUpdate(home.runtimeDir() + "/Kivano"));
}

TEST_F(UpdateControllerTest, AFeedThatCannotBeReadFailsTheCheck)
{
    // The feeds are an error status with a readable body, a body that is not JSON, and 70 * 1024 =
    // 71,680 spaces, which hold no JSON value.
    for (const LoopbackFiles::Answer& answer : {LoopbackFiles::Answer{500, "{}", {}},
                                                LoopbackFiles::Answer{200, "<rss/>", {}},
                                                LoopbackFiles::Answer{200, QByteArray(70 * 1024, ' '), {}}}) {
        server.answers["/feed.json"] = answer;
        EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::failed) << answer.status;
        EXPECT_EQ(controller->notice(), std::nullopt);
    }
}

TEST_F(UpdateControllerTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeDownloading)
{
    const QByteArray archive = appFolderArchive(kIdentifier, "41").gzipped();
    publish("41", archive);
    {
        // Reports one byte less than the archive needs. The injected fault lasts until the end of
        // this block, so it is gone before the second one is set.
        FileFaults::Injected full({FileFaults::Step::freeSpace, archive.size() - 1});
        const UserCheckOutcome outcome = userCheck();
        EXPECT_EQ(outcome.kind, UserCheckOutcome::Kind::failed);
        EXPECT_EQ(outcome.message, "새 버전을 내려받지 못했습니다.");
    }
    // The size comes from the feed's item, so the refusal needs no request for the archive.
    EXPECT_FALSE(server.requested.contains("/kivano-41.tar.gz"));
    EXPECT_TRUE(downloadsLeft().isEmpty());
    EXPECT_EQ(controller->notice(), std::nullopt);

    // Free space equal to the archive's size is enough, so the limit refuses only what is larger.
    FileFaults::Injected exact({FileFaults::Step::freeSpace, archive.size()});
    EXPECT_EQ(userCheck().kind, UserCheckOutcome::Kind::readyToInstall) << "an archive that just fits";
}
