#include "app/install/LoginItemPrompts.h"

#include "app/recording/RecordingController.h"
#include "app/services/EditorRegistry.h"

#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kivano;

TEST(LoginItemPromptsBusy, AnOpenEditorOrARecordingInAnyPhaseIsBusy)
{
    EXPECT_FALSE(LoginItemPrompts::isBusy());
    QWidget window;
    const QUuid id = QUuid::createUuid();
    for (EditorRegistry* editors : {&EditorRegistry::annotationEditors(), &EditorRegistry::trimEditors()}) {
        editors->add(id, &window);
        EXPECT_TRUE(LoginItemPrompts::isBusy());
        editors->remove(id);
        EXPECT_FALSE(LoginItemPrompts::isBusy());
    }
    RecordingController& recording = RecordingController::shared();
    for (const auto phase : {RecordingController::Phase::preparing, RecordingController::Phase::paused,
                             RecordingController::Phase::finishing}) {
        recording.setPhase(phase);
        EXPECT_TRUE(LoginItemPrompts::isBusy()) << int(phase);
    }
    recording.setPhase(RecordingController::Phase::idle);
    EXPECT_FALSE(LoginItemPrompts::isBusy());
}
