/*
 * Checks under an X server that the telemetry notice and the first-run panel stay hidden, and
 * store nothing as shown, when the screen was blanked before their first look.
 * forEachBlankedScreen() runs a test body once for each way of blanking, with a BlankedScreen
 * whose visibility answers the body wires into the services under test. The body waits through
 * several looks, clears the blank and expects the window within three seconds, without prompting
 * it.
 */
#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/LoginItems.h"
#include "app/install/TelemetryNotice.h"
#include "platform/session/ScreenVisibility.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The two ways a bare X session hides the screen from the user before the program launched: the
// X server's own screen saver, and a display asleep (a stand-in answer, as Xvfb has no power
// management to put to sleep).
enum class Blank { xScreenSaver, displayAsleep };

const char* name(Blank blank)
{
    return blank == Blank::xScreenSaver ? "X screen saver" : "display asleep";
}

// Blanks the screen for as long as it lives. Its members are set up before the constructor's body
// runs, so the visibility object already exists when the screen saver is activated.
struct BlankedScreen {
    explicit BlankedScreen(Blank how) : how(how)
    {
        if (how == Blank::xScreenSaver)
            activated = runTool({"xset", "s", "activate"}).exitCode == 0;
    }
    // Runs for both ways and after a failed assertion too, so the next test does not start with
    // the screen saver still on.
    ~BlankedScreen() { runTool({"xset", "s", "reset"}); }

    // Ends the blanking and returns false only if the tool failed. A display asleep is ended by
    // the flag alone, so no tool runs for it.
    bool clear()
    {
        asleep = false;
        return how == Blank::displayAsleep || runTool({"xset", "s", "reset"}).exitCode == 0;
    }

    // This and the next function capture the object itself, so whatever uses them must go before
    // the screen does.
    std::function<bool()> isScreenUnseen()
    {
        return [this] { return visibility.isScreenUnseen(); };
    }
    std::function<void(QObject*, std::function<void()>)> onScreenChange()
    {
        return [this](QObject* context, std::function<void()> recheck) { visibility.onChange(context, recheck); };
    }

    Blank how;
    // Stays true for a sleeping display, which needs no activation that could fail.
    bool activated = true;
    bool asleep = true;
    // A bus without the desktop's services: they count as seen once their absence is known.
    PrivateBus bus;
    // The order here matters: the client needs the bus, and the visibility needs the client and
    // the read counter.
    QDBusConnection client{bus.connect("visibility")};
    int powerReads = 0;
    // Like the server's, the stand-in's first answer comes at its third read.
    ScreenVisibility visibility{client, client, [this]() -> std::optional<bool> {
                                    // Reads one and two give no answer and read three gives the
                                    // first, so a window must also stay hidden while the answer is
                                    // unknown.
                                    if (++powerReads < 3)
                                        return std::nullopt;
                                    // With the X screen saver the display counts as awake, which
                                    // leaves the saver as the one reason to wait.
                                    return how == Blank::displayAsleep && asleep;
                                }};
};

// Gives the watchers time for several looks.
void letWatchersLook()
{
    // Keeps the event loop running, so the watchers' timers fire; a plain sleep would stop them
    // too.
    QTest::qWait(2000);
}

// Runs `check` on a screen blanked each way, in turn.
void forEachBlankedScreen(const std::function<void(BlankedScreen&)>& check)
{
    startXApplication();
    for (Blank how : {Blank::xScreenSaver, Blank::displayAsleep}) {
        SCOPED_TRACE(name(how));
        // Lives for one pass, so its destructor resets the screen before the next way is tried. A
        // failed ASSERT inside the check leaves just that call, and the loop goes on.
        BlankedScreen screen(how);
        ASSERT_TRUE(screen.activated);
        check(screen);
    }
}

} // namespace

TEST(UnseenScreen, NoticeWaitsUntilTheScreenIsSeen)
{
    forEachBlankedScreen([](BlankedScreen& screen) {
        // Idle, no toast.
        TelemetryNotice::Services s;
        s.isBusy = [] { return false; };
        s.isScreenUnseen = screen.isScreenUnseen();
        s.onScreenChange = screen.onScreenChange();
        s.toastVisible = [] { return false; };
        s.screenArea = [] { return QRect(0, 0, 1600, 1000); };
        s.openGeneralSettings = [] {};
        TelemetryNotice notice(s);
        int appeared = 0;
        notice.schedule(TelemetryMode::defaultOn, [&] { ++appeared; }, [](TelemetryNoticeAnswer) {});
        const auto showing = [&] { return notice.panel() && notice.panel()->isVisible(); };

        notice.update();
        letWatchersLook();
        EXPECT_FALSE(showing());
        EXPECT_EQ(appeared, 0) << "nothing stored as shown";

        ASSERT_TRUE(screen.clear());
        // No update() is called after the blank ends; the notice has to notice the change by
        // itself.
        EXPECT_TRUE(waitUntil(showing, 3000));
        EXPECT_EQ(appeared, 1);
    });
}

TEST(UnseenScreen, FirstRunPanelWaitsUntilTheScreenIsSeen)
{
    forEachBlankedScreen([](BlankedScreen& screen) {
        // These are declared before the prompts, which hold pointers and references to them.
        TempHome home;
        UserDefaults defaults{"test.unseen"};
        LoginItems items{defaults};
        QStringList statistics;
        LoginItemPrompts::Environment e;
        e.defaults = &defaults;
        e.loginItems = &items;
        e.isBusy = [] { return false; };
        e.isScreenUnseen = screen.isScreenUnseen();
        e.onScreenChange = screen.onScreenChange();
        e.isEligible = [] { return true; };
        e.build = [] { return QStringLiteral("42"); };
        e.captureKeys = [] { return std::optional<QString>("Ctrl+Shift+4"); };
        e.claimedKeys = [] { return QStringList{}; };
        e.trayGeometry = [] { return std::optional<QRect>(); };
        e.activeScreenArea = [] { return std::optional<QRect>(QRect(0, 0, 1600, 1000)); };
        e.openGeneralSettings = [] {};
        // A pending mode makes the panel carry the statistics choice, so its appearance must be
        // reported as well.
        e.pendingStatisticsMode = [] { return std::optional<TelemetryMode>(TelemetryMode::defaultOn); };
        e.statisticsChecked = [](bool) {};
        e.statisticsAppeared = [&] { statistics << "appeared"; };
        e.statisticsAnswered = [](bool) {};
        auto prompts = std::make_unique<LoginItemPrompts>(std::move(e));

        ASSERT_TRUE(prompts->welcome([] {}));
        // The panel is built at once but kept hidden, so waiting shows in isVisible() and not in a
        // null pointer.
        FirstRunPanel* panel = prompts->firstRunPanel();
        ASSERT_NE(panel, nullptr);
        letWatchersLook();
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(defaults.boolFor("didShowWelcome")) << "nothing stored as shown";
        EXPECT_EQ(statistics, QStringList{});

        ASSERT_TRUE(screen.clear());
        EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }, 3000));
        EXPECT_TRUE(defaults.boolFor("didShowWelcome"));
        EXPECT_EQ(statistics, QStringList{"appeared"});
        prompts.reset();
        // Carries out deletions that were put off to the event loop, while the defaults and the
        // other locals still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}
