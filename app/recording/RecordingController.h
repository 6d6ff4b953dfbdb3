#pragma once

#include <QObject>

namespace kivano {

// The one recording controller. So far it only holds the recording's phase, which the capture
// flows read: any phase but idle is a recording in progress.
class RecordingController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, preparing, countdown, starting, recording, paused, finishing };

    static RecordingController& shared();

    Phase phase() const { return phase_; }
    bool isBusy() const { return phase_ != Phase::idle; }
    // Posts "Kivano.recordingStateDidChange" when the phase changes.
    void setPhase(Phase phase);

private:
    Phase phase_ = Phase::idle;
};

} // namespace kivano
