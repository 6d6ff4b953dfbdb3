#include "app/install/LoginItemPrompts.h"
#include "app/install/LoginItems.h"
#include "app/install/TelemetryNotice.h"

#include "app/recording/RecordingController.h"
#include "app/services/BusyState.h"
#include "app/services/EditorRegistry.h"
#include "app/shell/AppDelegate.h"
#include "app/stack/StackController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/media/InProcessMediaCalls.h"
#include "support/FakeKeyGrabber.h"
#include "support/TempHome.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The busy state as the process entry wires it, over the program's own subsystems.
struct ProgramBusy : ::testing::Test {
    BusyState busy;
    LoginItemPrompts prompts{LoginItemPrompts::Environment::standard(busy)};
    InProcessMediaCalls media;
    ShellServices services = ShellServices::standard(prompts, busy, media);
};

using LoginItemPromptsBusy = ProgramBusy;

} // namespace

// Each thing the user may be in the middle of, as the program's own parts report it, keeps the
// login-item prompts and the statistics notice waiting until it ends. A capture under way is
// seen through the selection overlay, on a display.
TEST_F(LoginItemPromptsBusy, EachActivityOfTheProgramIsBusyUntilItEnds)
{
    HotKeyCenter center{std::make_unique<test::FakeKeyGrabber>()};
    AppDelegate delegate(services, center, busy);
    const auto noticeBusy = TelemetryNotice::Services::standard(busy).isBusy;
    QWidget window;
    const QUuid id = QUuid::createUuid();
    const auto editing = [&](EditorRegistry& editors) {
        return [&editors, &window, id](bool on) { on ? editors.add(id, &window) : editors.remove(id); };
    };
    const auto recording = [](RecordingController::Phase phase) {
        return [phase](bool on) { RecordingController::shared().setPhase(on ? phase : RecordingController::Phase::idle); };
    };
    const struct {
        const char* what;
        std::function<void(bool)> set;
    } activities[] = {
        {"annotation editor", editing(EditorRegistry::annotationEditors())},
        {"trim editor", editing(EditorRegistry::trimEditors())},
        {"recording, preparing", recording(RecordingController::Phase::preparing)},
        {"recording", recording(RecordingController::Phase::recording)},
        {"recording, paused", recording(RecordingController::Phase::paused)},
        {"recording, finishing", recording(RecordingController::Phase::finishing)},
        {"stack capture", [](bool on) { StackController::shared().setCaptureInProgress(on); }},
        {"hot-key recording",
         [&](bool on) { on ? delegate.hotkeys().beginHotkeyRecording() : delegate.hotkeys().endHotkeyRecording(); }},
    };
    EXPECT_FALSE(prompts.isBusy());
    EXPECT_FALSE(noticeBusy());
    for (const auto& activity : activities) {
        activity.set(true);
        EXPECT_TRUE(prompts.isBusy()) << activity.what;
        EXPECT_TRUE(noticeBusy()) << activity.what;
        activity.set(false);
        EXPECT_FALSE(prompts.isBusy()) << activity.what;
        EXPECT_FALSE(noticeBusy()) << activity.what;
    }
}

// The program's wiring asks the busy state whether the first-run panel is open (the card actions
// step aside for it) until the prompts end, and never once they are gone.
TEST(LoginItemPromptsFirstRun, TheBusyStateKnowsThePanelUntilThePromptsEnd)
{
    test::TempHome home;
    UserDefaults defaults("test.prompts");
    LoginItems items(defaults);
    BusyState busy;
    LoginItemPrompts::Environment environment = LoginItemPrompts::Environment::standard(busy);
    environment.defaults = &defaults;
    environment.loginItems = &items;
    environment.isEligible = [] { return true; };
    auto prompts = std::make_unique<LoginItemPrompts>(std::move(environment));
    InProcessMediaCalls media;
    const ShellServices services = ShellServices::standard(*prompts, busy, media);
    EXPECT_FALSE(busy.firstRunPanelOpen());
    ASSERT_TRUE(prompts->welcome([] {}));
    EXPECT_TRUE(busy.firstRunPanelOpen());

    prompts.reset();
    EXPECT_FALSE(busy.firstRunPanelOpen());
}
