#include "app/install/LoginItemPrompts.h"
#include "app/install/TelemetryNotice.h"

#include "app/recording/RecordingController.h"
#include "app/services/EditorRegistry.h"
#include "app/stack/StackController.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace kivano;

TEST(LoginItemPromptsBusy, AnOpenEditorOrARecordingInAnyPhaseIsBusy)
{
    EXPECT_FALSE(LoginItemPrompts::userIsBusy());
    QWidget window;
    const QUuid id = QUuid::createUuid();
    for (EditorRegistry* editors : {&EditorRegistry::annotationEditors(), &EditorRegistry::trimEditors()}) {
        editors->add(id, &window);
        EXPECT_TRUE(LoginItemPrompts::userIsBusy());
        editors->remove(id);
        EXPECT_FALSE(LoginItemPrompts::userIsBusy());
    }
    RecordingController& recording = RecordingController::shared();
    for (const auto phase : {RecordingController::Phase::preparing, RecordingController::Phase::paused,
                             RecordingController::Phase::finishing}) {
        recording.setPhase(phase);
        EXPECT_TRUE(LoginItemPrompts::userIsBusy()) << int(phase);
    }
    recording.setPhase(RecordingController::Phase::idle);
    EXPECT_FALSE(LoginItemPrompts::userIsBusy());
}

TEST(LoginItemPromptsBusy, TheStatisticsNoticeStepsAsideForTheSameThings)
{
    const auto noticeBusy = TelemetryNotice::Services::standard().isBusy;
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
        EXPECT_TRUE(LoginItemPrompts::userIsBusy()) << maker.what;
        EXPECT_TRUE(noticeBusy()) << maker.what;
        maker.set(false);
        EXPECT_FALSE(noticeBusy()) << maker.what;
    }
}
