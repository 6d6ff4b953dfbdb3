#pragma once

#include "app/settings/SettingsForm.h"

namespace kivano {

// The options every new recording and GIF starts from.
class RecordingSettings : public SettingsPage {
    Q_OBJECT
public:
    explicit RecordingSettings(SettingsModel& model, QWidget* parent = nullptr);
};

} // namespace kivano
