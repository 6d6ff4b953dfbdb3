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

TEST_F(LoginItemPromptsBusy, AnOpenEditorOrARecordingInAnyPhaseIsBusy)
{
    EXPECT_FALSE(prompts.isBusy());
    QWidget window;
    const QUuid id = QUuid::createUuid();
    for (EditorRegistry* editors : {&EditorRegistry::annotationEditors(), &EditorRegistry::trimEditors()}) {
        editors->add(id, &window);
        EXPECT_TRUE(prompts.isBusy());
        editors->remove(id);
        EXPECT_FALSE(prompts.isBusy());
    }
    RecordingController& recording = RecordingController::shared();
    for (const auto phase : {RecordingController::Phase::preparing, RecordingController::Phase::paused,
                             RecordingController::Phase::finishing}) {
        recording.setPhase(phase);
        EXPECT_TRUE(prompts.isBusy()) << int(phase);
    }
    recording.setPhase(RecordingController::Phase::idle);
    EXPECT_FALSE(prompts.isBusy());
}

TEST_F(LoginItemPromptsBusy, TheStatisticsNoticeStepsAsideForTheSameThings)
{
    HotKeyCenter center{std::make_unique<test::FakeKeyGrabber>()};
    const AppDelegate delegate(services, center, busy);
    const auto noticeBusy = TelemetryNotice::Services::standard(busy).isBusy;
    QWidget window;
    const QUuid id = QUuid::createUuid();
    const struct {
        const char* what;
        std::function<void(bool)> set;
    } makers[] = {
        {"stack capture", [](bool on) { StackController::shared().setCaptureInProgress(on); }},
        {"trim editor",
         [&](bool on) { on ? EditorRegistry::trimEditors().add(id, &window) : EditorRegistry::trimEditors().remove(id); }},
        {"recording", [](bool on) {
             RecordingController::shared().setPhase(on ? RecordingController::Phase::recording
                                                       : RecordingController::Phase::idle);
         }},
    };
    EXPECT_FALSE(noticeBusy());
    for (const auto& maker : makers) {
        maker.set(true);
        EXPECT_TRUE(prompts.isBusy()) << maker.what;
        EXPECT_TRUE(noticeBusy()) << maker.what;
        maker.set(false);
        EXPECT_FALSE(noticeBusy()) << maker.what;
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
