#pragma once

#include "app/widgets/OverlayButton.h"

namespace kivano {

// The on-off chip of the recording preparation panel: a footer-style button filled with the
// accent while on, dimmed while disabled.
class ToggleChip : public OverlayButton {
    Q_OBJECT
public:
    ToggleChip(const QString& title, const QString& symbol, const QString& tooltip, bool isOn,
               QWidget* parent = nullptr);

    // Called with the new state after a click flipped it.
    std::function<void(bool)> onChange;

    bool isOn() const { return isOn_; }
    // For radio-like groups whose owner switches the other chips; restyles at once.
    void setOn(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateLook();

    bool isOn_;
};

} // namespace kivano
