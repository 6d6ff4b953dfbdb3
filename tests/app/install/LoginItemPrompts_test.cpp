/*
 * Runs the login-item prompts against an environment made of plain test variables: a test sets
 * what the user, the screen and the statistics question look like, then watches the panels, the
 * stored record and the callbacks. A program start is played as welcome followed by countLaunch,
 * with the result of the first passed to the second. The first-run panel's answer goes into the
 * record, and the later offer depends on that record. Visibility changes come partly from direct
 * calls and partly from the prompts' own repeated looks, which the tests wait for.
 */
#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemOfferPanel.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/LoginItems.h"
#include "app/install/TelemetrySession.h"
#include "app/widgets/PillButton.h"
#include "core/install/LoginItem.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "support/SessionServices.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::LockedScreen;
using kivano::test::waitUntil;

namespace {

// The callbacks capture the fixture and read its members when they are called, so a flag changed
// after SetUp counts from the prompts' next look.
class LoginItemPromptsTest : public ::testing::Test {
protected:
    test::TempHome home;
    UserDefaults defaults{"test.prompts"};
    UserDefaultsAccess access{defaults};
    LoginItems items{defaults};
    bool busy = false;
    bool unseen = false;
    bool eligible = true;
    // Empty means there is no statistics question to ask; a test sets it before launch() to get
    // the statistics box on the panel.
    std::optional<TelemetryMode> pendingStatistics;
    // One list for the three statistics callbacks, so a comparison checks their order as well as
    // their values. A bool is written as 1 or 0, as in "checked 1".
    QList<QString> statisticsCalls;
    int toasts = 0;
    int settingsOpened = 0;

    // The environment holds pointers to defaults and items, so the prompts must go before them.
    std::unique_ptr<LoginItemPrompts> prompts;

    void SetUp() override { prompts = std::make_unique<LoginItemPrompts>(environment()); }
    // Built anew on each call, so a test can replace single callbacks and construct its own
    // prompts from the result.
    LoginItemPrompts::Environment environment()
    {
        LoginItemPrompts::Environment e;
        e.defaults = &defaults;
        e.loginItems = &items;
        e.isBusy = [this] { return busy; };
        e.isScreenUnseen = [this] { return unseen; };
        e.isEligible = [this] { return eligible; };
        e.build = [] { return QStringLiteral("42"); };
        e.captureKeys = [] { return std::optional<QString>("Ctrl+Shift+4"); };
        e.claimedKeys = [] { return QStringList{}; };
        e.trayGeometry = [] { return std::optional<QRect>(); };
        // The first-launch test centres the panel in this width: a panel 400 wide would have its
        // left edge at (800 - 400) / 2 = 200.
        e.activeScreenArea = [] { return std::optional<QRect>(QRect(0, 0, 800, 600)); };
        e.openGeneralSettings = [this] { ++settingsOpened; };
        e.pendingStatisticsMode = [this] { return pendingStatistics; };
        e.statisticsChecked = [this](bool on) { statisticsCalls << QString("checked %1").arg(on); };
        e.statisticsAppeared = [this] { statisticsCalls << "appeared"; };
        e.statisticsAnswered = [this](bool on) { statisticsCalls << QString("answered %1").arg(on); };
        return e;
    }
    void TearDown() override
    {
        // The prompts go first, so that widgets they hand to deleteLater on the way out are
        // covered by the next line. Deferred deletions wait for an event loop, and none runs
        // between tests, so they are delivered by hand while the fixture's members still exist.
        prompts.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns true when there is a panel to show, even if it is still hidden because the screen is
    // unseen or the user is busy.
    bool launch()
    {
        const bool showed = prompts->welcome([this] { ++toasts; });
        prompts->countLaunch(showed);
        return showed;
    }
    // Reads the defaults again on each call, so the tests see what was really stored; a copy taken
    // before a launch goes stale.
    LoginItemRecord record() const { return LoginItemRecord::read(access); }
};

} // namespace

TEST_F(LoginItemPromptsTest, FirstLaunchCreatesThePanelAndShowsItAtTheTopCentre)
{
    EXPECT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint((800 - panel->width()) / 2, 18));
    EXPECT_EQ(toasts, 0);
    EXPECT_TRUE(defaults.boolFor("didShowWelcome"));
    EXPECT_EQ(record().lastBuild, "42");
    EXPECT_EQ(record().manualLaunches, 0) << "the first launch is not counted";
}

TEST_F(LoginItemPromptsTest, NothingToAskGivesTheToast)
{
    // With no login-item question and no pending statistics mode the panel would be empty, so the
    // toast takes its place. didShowWelcome is stored all the same, which keeps the second launch
    // silent.
    eligible = false;
    EXPECT_FALSE(launch());
    EXPECT_EQ(prompts->firstRunPanel(), nullptr);
    EXPECT_EQ(toasts, 1);
    EXPECT_TRUE(defaults.boolFor("didShowWelcome"));
    EXPECT_FALSE(launch());
    EXPECT_EQ(toasts, 1) << "only once";
}

TEST_F(LoginItemPromptsTest, LegacyInstallIsNeverOfferedAgain)
{
    // The welcome flag without any login-item key marks an install older than the record. Setting
    // reofferShown in it rules out the later offer too.
    defaults.set("didShowWelcome", true);
    EXPECT_FALSE(launch());
    EXPECT_EQ(prompts->firstRunPanel(), nullptr);
    EXPECT_EQ(toasts, 0);
    EXPECT_TRUE(record().reofferShown);
}

TEST_F(LoginItemPromptsTest, PanelWaitsForAnIdleUserAndASeenScreen)
{
    unseen = true;
    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(defaults.boolFor("didShowWelcome")) << "a run that ends now is a first launch again";
    unseen = false;
    busy = true;
    // Asks for a look at once, so the check below does not depend on when the next one would come
    // by itself.
    prompts->updateVisibility();
    EXPECT_FALSE(panel->isVisible());
    busy = false;
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    // Once it has appeared, a locked screen no longer hides it, but being busy does.
    unseen = true;
    // Both flags are set, but only busy is cleared below. The panel coming back while unseen is
    // still true shows that the screen no longer matters after the first appearance.
    busy = true;
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    busy = false;
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
}

TEST_F(LoginItemPromptsTest, PanelNotOnAScreenLockedBeforeTheFirstLook)
{
    LockedScreen locked;
    ASSERT_TRUE(locked.services.isConnected());
    LoginItemPrompts::Environment e = environment();
    e.isScreenUnseen = locked.isScreenUnseen();
    e.onScreenChange = locked.onScreenChange();
    // Replaces the prompts made by SetUp, whose screen check reads the unseen flag, with ones that
    // follow the session services.
    prompts = std::make_unique<LoginItemPrompts>(std::move(e));
    pendingStatistics = TelemetryMode::defaultOn;

    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    // Several looks have to pass, so the panel is shown to stay hidden on repeated checks and not
    // just on the first.
    ASSERT_TRUE(locked.waitForLooks(3));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(defaults.boolFor("didShowWelcome")) << "nothing stored as shown";
    EXPECT_EQ(statisticsCalls, QStringList{});

    locked.services.saver.active = false;
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }, 1000)) << "within a second of the screen saver going off";
    EXPECT_TRUE(defaults.boolFor("didShowWelcome"));
    EXPECT_EQ(statisticsCalls, QStringList{"appeared"});
}

TEST_F(LoginItemPromptsTest, AnswersAreStoredAndRegistered)
{
    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    ASSERT_NE(panel->checkbox(), nullptr);
    EXPECT_TRUE(panel->checkbox()->isChecked());
    // The box is ticked from the start, so a plain OK means yes: the answer is stored as accepted
    // and the autostart entry is written. The prompts drop the panel on this click, so the pointer
    // is not used afterwards.
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    EXPECT_EQ(prompts->firstRunPanel(), nullptr);
    EXPECT_EQ(record().firstRunAnswer, LoginItemRecord::Answer::accepted);
    EXPECT_TRUE(record().registeredByApp);
    EXPECT_TRUE(QFileInfo::exists(items.entryPath()));
}

TEST_F(LoginItemPromptsTest, DeclinedThenFourthLaunchByHandOffersOnce)
{
    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    // Unticks the box, which turns the OK below into a refusal.
    QTest::mouseClick(panel->checkbox(), Qt::LeftButton);
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    EXPECT_EQ(record().firstRunAnswer, LoginItemRecord::Answer::declined);
    EXPECT_FALSE(QFileInfo::exists(items.entryPath()));

    // These are the second and third starts by hand. The first one showed the panel and was not
    // counted, so the count runs one behind: 1, then 2.
    for (int n = 1; n <= 2; ++n) {
        launch();
        EXPECT_EQ(record().manualLaunches, n);
    }
    // A login-item launch or a relaunch does not count.
    LoginItemRecord relaunch = record();
    // The mark is put into the stored record, as a relaunching program would leave it. The next
    // launch uses it up: the count stays at 2 and the mark is cleared, so the launch after that
    // counts again.
    relaunch.relaunching = true;
    relaunch.save(access);
    launch();
    EXPECT_EQ(record().manualLaunches, 2);
    EXPECT_FALSE(record().relaunching);

    launch();
    EXPECT_EQ(record().manualLaunches, 3);
    // The offer comes some time after the launch that brought the count to 3, hence the long
    // limit.
    ASSERT_TRUE(waitUntil([&] { return prompts->offerPanel() != nullptr; }, 15000));
    LoginItemOfferPanel* offer = prompts->offerPanel();
    EXPECT_TRUE(offer->isVisible());
    EXPECT_TRUE(record().reofferShown);
    QTest::mouseClick(offer->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(prompts->offerPanel(), nullptr);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

TEST_F(LoginItemPromptsTest, BusyClosesTheOfferForGood)
{
    LoginItemRecord declined;
    // A stored refusal is enough for offerIfIdle to make the offer, so the test needs no counted
    // launches.
    declined.firstRunAnswer = LoginItemRecord::Answer::declined;
    declined.save(access);
    prompts->offerIfIdle();
    ASSERT_NE(prompts->offerPanel(), nullptr);
    busy = true;
    ASSERT_TRUE(waitUntil([&] { return prompts->offerPanel() == nullptr; }));
    busy = false;
    prompts->offerIfIdle();
    EXPECT_EQ(prompts->offerPanel(), nullptr) << "shown at most once";
}

TEST_F(LoginItemPromptsTest, BusyAtTheMomentOfTheOfferSkipsThisRun)
{
    busy = true;
    prompts->offerIfIdle();
    EXPECT_EQ(prompts->offerPanel(), nullptr);
    // Skipping must not use up the single offer, so nothing is stored as shown.
    EXPECT_FALSE(record().reofferShown);
}

TEST_F(LoginItemPromptsTest, StatisticsHooks)
{
    // Leaves statistics as the only question: the panel has no login-item box, and at the end the
    // record holds no login-item answer.
    eligible = false;
    pendingStatistics = TelemetryMode::optIn;
    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    EXPECT_EQ(panel->checkbox(), nullptr);
    ASSERT_NE(panel->statisticsCheckbox(), nullptr);
    EXPECT_EQ(statisticsCalls, QList<QString>{"appeared"});
    // In opt-in mode the box starts unticked, so one click reports "checked 1" and OK then answers
    // with 1.
    QTest::mouseClick(panel->statisticsCheckbox(), Qt::LeftButton);
    QTest::mouseClick(panel->statisticsDetails(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(prompts->firstRunPanel(), panel) << "the details leave the panel open";
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    EXPECT_EQ(statisticsCalls, (QList<QString>{"appeared", "checked 1", "answered 1"}));
    EXPECT_EQ(record().firstRunAnswer, std::nullopt);
}

TEST_F(LoginItemPromptsTest, LaunchMarkFromTheEnvironment)
{
    qputenv("KIVANO_LAUNCHED_AS_LOGIN_ITEM", "1");
    // Takes the mark out of the environment after reading it, since processes started later would
    // otherwise inherit it.
    prompts->noteLaunch();
    EXPECT_TRUE(prompts->launchedAsLoginItem());
    EXPECT_FALSE(qEnvironmentVariableIsSet("KIVANO_LAUNCHED_AS_LOGIN_ITEM"));
    LoginItemRecord last;
    // The same build the environment reports, so the record looks like that of an earlier launch
    // and the mark is what keeps the count at 0.
    last.lastBuild = "42";
    last.save(access);
    prompts->countLaunch(false);
    EXPECT_EQ(record().manualLaunches, 0);
}

TEST_F(LoginItemPromptsTest, SettingsSwitchSetsTheOpenPanelsBoxWithoutItsAction)
{
    eligible = false;
    pendingStatistics = TelemetryMode::optIn;
    ASSERT_TRUE(launch());
    FirstRunPanel* panel = prompts->firstRunPanel();
    ASSERT_TRUE(panel && panel->statisticsCheckbox());
    ASSERT_FALSE(panel->statisticsCheckbox()->isChecked());
    // The session reaches the panel through the prompts.
    const auto common = TelemetryCommon::make(QString("1.0"), DesktopChannel::stable, 12, std::nullopt, false);
    const TelemetrySession::Services services = TelemetrySession::Services::standard(common, *prompts);
    // Changes the box from outside. No "checked 1" may be logged for it, yet OK must answer with
    // the new state.
    services.setFirstRunCheckbox(true);
    EXPECT_TRUE(panel->statisticsCheckbox()->isChecked());
    EXPECT_EQ(statisticsCalls, QList<QString>{"appeared"}) << "the box's own action does not run";
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    EXPECT_EQ(statisticsCalls, (QList<QString>{"appeared", "answered 1"}));
}

TEST_F(LoginItemPromptsTest, SessionRecordsTheLoginItemsRealStatus)
{
    const auto common = TelemetryCommon::make(QString("1.0"), DesktopChannel::stable, 12, std::nullopt, false);
    // One services object is used throughout, so each call has to look up the current status
    // instead of keeping the first one.
    const TelemetrySession::Services services = TelemetrySession::Services::standard(common, *prompts);
    EXPECT_EQ(services.loginItem(), TelemetryLoginItem::off);
    ASSERT_TRUE(items.set(true));
    EXPECT_EQ(services.loginItem(), TelemetryLoginItem::on);
    ASSERT_TRUE(items.set(false));
    EXPECT_EQ(services.loginItem(), TelemetryLoginItem::off);
}
