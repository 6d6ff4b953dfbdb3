#pragma once

#include "app/settings/SettingsForm.h"

#include <QCheckBox>
#include <QPushButton>

namespace kivano {

class SettingsPage;
class UpdateController;

// The general section's update block for a build with an update controller: the version, the
// updater's automatic-check and automatic-download switches, the pending notice's button and
// "지금 확인", and the feed's host. It keeps no state: it reads everything again whenever the
// settings or the controller announce a change.
class UpdateSettings : public SettingsBlock {
    Q_OBJECT
public:
    UpdateSettings(SettingsModel& model, UpdateController& updates, QWidget* parent = nullptr);

    // Adds the block for the running program's controller; false when there is none.
    static bool addTo(SettingsPage& page, SettingsModel& model);

private:
    void refresh();

    UpdateController& updates_;
    QCheckBox* checks_;
    QCheckBox* downloads_;
    QPushButton* notice_;
    QPushButton* checkNow_;
};

} // namespace kivano
