#pragma once

#include "app/settings/SettingsForm.h"

namespace kivano {

// The general section's login-item block: one switch over the autostart entry, showing the
// entry's real status whenever the model announces a change.
class LoginItemSettings : public SettingsBlock {
    Q_OBJECT
public:
    explicit LoginItemSettings(SettingsModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsModel& model_;
    QCheckBox* toggle_;
};

} // namespace kivano
