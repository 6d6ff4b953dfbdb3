#pragma once

#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/shell/KeyCombo.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace kivano {

class HotKeyCenter;

// The eleven global action keys: registered from the resolved assignments, retried when
// another application quits, suspended while the settings window records a new key.
class ActionHotkeys : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<HotkeyAssignments()> assignments;
        std::function<bool()> presetIsOptionShift;
        // A hovered card whose own key has the combination takes the press.
        std::function<bool(const KeyCombo&)> performCardAction;
        std::function<void(HotkeyAction)> perform;
        // The desktop's screenshot shortcuts follow the registered keys; while a key is
        // recorded they all go off.
        std::function<void(const QList<KeyCombo>&)> claimSystemShortcuts;
        std::function<void()> claimAllSystemShortcuts;
    };

    ActionHotkeys(HotKeyCenter& center, Environment environment, QObject* parent = nullptr);

    void registerHotkeys();
    void retryFailedHotkeys();
    void beginHotkeyRecording();
    // The settings window's recorder stopped listening: registers everything again.
    void endHotkeyRecording();

    const QList<HotkeyAction>& failedHotkeys() const { return failed_; }
    const QList<HotkeyAction>& conflictedHotkeys() const { return conflicted_; }
    const std::optional<QList<HotkeyRegistration>>& registeredHotkeys() const { return registered_; }
    const QList<KeyCombo>& registeredCombos() const { return combos_; }
    bool isRecordingHotkey() const { return recording_; }

private:
    void registerAppHotkey(HotkeyAction action, const KeyCombo& combo);
    void unregisterActions();
    void lost(quint32 id);
    // The combination the last registration resolved for the action.
    std::optional<Hotkey> registeredHotkey(HotkeyAction action) const;

    HotKeyCenter& center_;
    Environment env_;
    QList<HotkeyAction> failed_;
    QList<HotkeyAction> conflicted_;
    std::optional<QList<HotkeyRegistration>> registered_;
    QList<KeyCombo> combos_;
    bool recording_ = false;
};

} // namespace kivano
