#pragma once

#include "app/settings/SettingsForm.h"

namespace kivano {

// The program as a whole: language, login item, permission, remembered URL commands, usage
// statistics and updates, one block each, top to bottom.
class GeneralSettings : public SettingsPage {
    Q_OBJECT
public:
    explicit GeneralSettings(SettingsModel& model, QWidget* parent = nullptr);

private:
    void addLanguageBlock();
    void addPermissionBlock();
    void addURLCommandBlock();
    void addUsageStatisticsBlock();
    void addUpdateBlock();
};

} // namespace kivano
