#include "app/recording/RecordingController.h"

#include "platform/notifications/NotificationCenter.h"

namespace kivano {

RecordingController& RecordingController::shared()
{
    static RecordingController* controller = new RecordingController;
    return *controller;
}

void RecordingController::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    NotificationCenter::defaultCenter().post(Notifications::recordingStateDidChange, this);
}

} // namespace kivano
