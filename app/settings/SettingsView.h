#pragma once

#include "core/settings/SettingsSection.h"

#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace kivano {

class SettingsModel;
class SettingsPage;

// The window's content: the sidebar of sections on the left, the selected section's form on
// the right (the general form while nothing is selected).
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(SettingsModel& model, QWidget* parent = nullptr);

    // Wide enough for the widest section title; worked out once per run.
    static int sidebarWidth();

    QListWidget* sidebar() const { return sidebar_; }
    SettingsPage* page(SettingsSection section) const;
    SettingsPage* currentPage() const;

private:
    void showSection(std::optional<SettingsSection> section);

    SettingsModel& model_;
    QListWidget* sidebar_;
    QStackedWidget* pages_;
};

} // namespace kivano
