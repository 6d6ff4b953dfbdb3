#pragma once

#include "app/settings/SettingsForm.h"

class QPushButton;

namespace kivano {

// The general section's usage-statistics block: the switch with the privacy page and what the
// switch does, or why this build sends nothing. Read again whenever the model announces a change.
class UsageStatisticsSettings : public SettingsBlock {
    Q_OBJECT
public:
    explicit UsageStatisticsSettings(SettingsModel& model, QWidget* parent = nullptr);

private:
    void refresh();
    void openPrivacyPage() const;

    SettingsModel& model_;
    QCheckBox* toggle_;
    QWidget* privacyRow_;
    Footnote* footer_;
    // Why nothing is sent, in place of the switch.
    Footnote* explanation_;
};

} // namespace kivano
