#pragma once

#include "app/settings/SettingsForm.h"

namespace kivano {

// Where the stack sits, its card size, closing used captures and how long closed captures stay.
class StackSettings : public SettingsPage {
    Q_OBJECT
public:
    explicit StackSettings(SettingsModel& model, QWidget* parent = nullptr);
};

} // namespace kivano
