#pragma once

#include "app/settings/SettingsForm.h"
#include "core/shell/HotkeyAction.h"

class QPushButton;
class QVBoxLayout;

namespace kivano {

// One action's row: its key button, the reset button and the notes under them.
class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    ShortcutRow(SettingsModel& model, HotkeyAction action, QWidget* parent = nullptr);
    void refresh();

    QPushButton* keyButton() const { return key_; }
    QPushButton* resetButton() const { return reset_; }

private:
    SettingsModel& model_;
    HotkeyAction action_;
    QLabel* failed_;
    QLabel* conflicted_;
    QPushButton* key_;
    QPushButton* reset_;
    QVBoxLayout* notes_;
};

// The number-key preset, a row per action, and putting every key back to its default.
class ShortcutSettings : public SettingsPage {
    Q_OBJECT
public:
    explicit ShortcutSettings(SettingsModel& model, QWidget* parent = nullptr);

    // The rows in the order shown.
    static const QList<HotkeyAction>& rowOrder();
    ShortcutRow* row(HotkeyAction action) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QList<ShortcutRow*> rows_;
};

} // namespace kivano
