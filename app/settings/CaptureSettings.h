#pragma once

#include "app/settings/SettingsForm.h"

namespace kivano {

// What follows a capture, how an area is chosen, the self timer and the window-capture background.
class CaptureSettings : public SettingsPage {
    Q_OBJECT
public:
    explicit CaptureSettings(SettingsModel& model, QWidget* parent = nullptr);

private:
    void addFolderRow(SettingsBlock* block);
    void addBackgroundBlock();
    void chooseExportFolder();
};

} // namespace kivano
