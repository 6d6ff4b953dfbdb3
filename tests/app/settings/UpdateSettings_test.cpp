/*
 * Drives the update block of the settings window against a real update controller that reads its
 * feed from a loopback server. The fixture replaces the controller's contacts with the desktop by
 * small lambdas, so an outcome dialog becomes a step of a counter and no program is started. The
 * tests press the block's widgets, then look at the stored defaults, the server's request list or
 * that counter. Feed answers arrive through the event loop, so a test sets the answer first,
 * triggers the check and then waits for its result.
 */
#include "SettingsFixture.h"

#include "app/install/FeedUpdateController.h"
#include "app/settings/UpdateSettings.h"
#include "support/UpdateFixtures.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

// The update block over a controller whose feed is served on loopback.
class UpdateSettingsTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        updaterDefaults = std::make_unique<UserDefaults>("test.updater", home.configHome());
        // The folder on disk and the updater's setup both say build 40, so a feed item with build
        // 41 counts as newer.
        writeAppFolder(home.path() + "/Apps/Kivano", "ai.tamberlin.kivano", "40");
        FeedUpdateController::Environment e;
        e.recordingPhase = [] { return RecordingController::Phase::idle; };
        e.toast = [](const QString&, const QString&, double) {};
        e.quit = [](std::function<void(bool)> answer) { answer(true); };
        e.startDetached = [](const QString&, const QStringList&) { return std::nullopt; };
        // The second argument, a callback, is dropped: the tests need to know just that an outcome
        // was shown.
        e.showOutcome = [this](const UserCheckOutcome&, std::function<void()>) { ++dialogs; };
        updates = std::make_unique<FeedUpdateController>(
            Updater::Setup{UpdateFeed{QUrl(server.url("/releases/feed.json")), keys.publicBase64()},
                           home.path() + "/Apps/Kivano", "ai.tamberlin.kivano", "40", home.path() + "/.cache/updates",
                           true, updaterDefaults.get(), [] { return 800'000'000.0; }},
            e);
        block = std::make_unique<UpdateSettings>(model(), *updates);
        block->show();
    }

    // Runs against the order of SetUp, because the block was built from the controller and the
    // controller holds a plain pointer to updaterDefaults.
    void TearDown() override
    {
        block.reset();
        updates.reset();
        SettingsFixture::TearDown();
    }

    // A release on the feed; a scheduled check finds it and leaves it to the notice.
    void publishAndFind(const QString& build)
    {
        // Build "41" becomes version "1.41". The signature is 64 filler bytes, not one made with
        // keys, which is enough here because the tests stop at the notice and install nothing.
        const QJsonObject item{{"version", "1." + build},
                               {"build", build},
                               {"url", server.url("/k.tar.gz")},
                               {"length", 10},
                               {"ed25519", QString::fromLatin1(QByteArray(64, 's').toBase64())}};
        // The answer has to be in place before tick() starts the check that reads it.
        server.answers["/releases/feed.json"] = {200, QJsonDocument(QJsonObject{{"items", QJsonArray{item}}}).toJson(), {}};
        updates->standard()->tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates->notice().has_value(); }, 30'000));
    }

    SigningKeys keys = SigningKeys::generate();
    LoopbackFiles server;
    // Declared before updates so that it is destroyed after it, even if TearDown did not run.
    std::unique_ptr<UserDefaults> updaterDefaults;
    std::unique_ptr<FeedUpdateController> updates;
    std::unique_ptr<UpdateSettings> block;
    int dialogs = 0;
};

} // namespace

TEST_F(UpdateSettingsTest, SwitchesReadAndWriteTheUpdater)
{
    auto* checks = child<QCheckBox>(*block, "automaticallyChecks");
    auto* downloads = child<QCheckBox>(*block, "automaticallyDownloads");
    ASSERT_TRUE(checks && downloads);
    EXPECT_TRUE(checks->isChecked());
    EXPECT_FALSE(downloads->isChecked());
    EXPECT_TRUE(downloads->isEnabled());

    downloads->click();
    EXPECT_TRUE(updaterDefaults->boolFor(Updater::automaticallyDownloadsKey));
    // Downloads was switched on just before, so the steps below can tell a disabled switch from
    // one that was reset.
    checks->click();
    EXPECT_FALSE(updaterDefaults->boolFor(Updater::automaticallyChecksKey));
    EXPECT_FALSE(downloads->isEnabled()) << "no downloads without checks";
    EXPECT_TRUE(downloads->isChecked()) << "but the switch keeps its value";
    checks->click();
    EXPECT_TRUE(downloads->isEnabled());

    // A value changed elsewhere shows at the next announcement.
    updaterDefaults->set(Updater::automaticallyDownloadsKey, false);
    model().announceChange();
    EXPECT_FALSE(downloads->isChecked());
}

TEST_F(UpdateSettingsTest, CheckNowIsOffWhileTheUpdaterCannotCheck)
{
    auto* checkNow = child<QPushButton>(*block, "checkNow");
    ASSERT_TRUE(checkNow);
    // An empty item list is a valid answer with nothing newer, which still ends in an outcome for
    // a check the user asked for.
    server.answers["/releases/feed.json"] = {200, R"({"items": []})", {}};
    EXPECT_TRUE(checkNow->isEnabled());
    checkNow->click();
    // Read straight after the click, before the test lets the event loop deliver the answer.
    EXPECT_FALSE(checkNow->isEnabled()) << "a check is under way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 30'000));
    EXPECT_TRUE(checkNow->isEnabled()) << "enabled again without reopening the window";
}

TEST_F(UpdateSettingsTest, APendingNoticeGetsItsButtonLeftOfCheckNow)
{
    auto* notice = child<QPushButton>(*block, "updateNotice");
    auto* checkNow = child<QPushButton>(*block, "checkNow");
    ASSERT_TRUE(notice && checkNow);
    EXPECT_FALSE(notice->isVisible());
    publishAndFind("41");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "새 버전 1.41 설치…");
    // Positions settle when the layout runs, so the comparison is repeated for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->geometry().right() < checkNow->geometry().left(); }, 5000));

    // Acting on an available update starts the user's check.
    const qsizetype feedReads = server.requested.count("/releases/feed.json");
    // The scheduled check has already read the feed, so the test compares with the count taken
    // beforehand instead of with 1.
    notice->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs == 1; }, 30'000));
    EXPECT_EQ(server.requested.count("/releases/feed.json"), feedReads + 1);
}

TEST_F(UpdateSettingsTest, TheFootnoteNamesTheFeedsHostOnly)
{
    const QStringList texts = labelTexts(*block);
    // The match is on the whole label, so a port or the feed's path after the host would fail it.
    EXPECT_TRUE(texts.contains("업데이트 확인은 127.0.0.1에서 새 버전 정보만 받습니다. 캡처와 녹화는 보내지 않습니다."))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(model().version()));
}
