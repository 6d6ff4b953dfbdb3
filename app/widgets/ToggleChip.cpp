/*
 * Flips its state on each click and takes on the matching look before it tells the owner.
 */
#include "app/widgets/ToggleChip.h"

#include "app/services/Theme.h"

#include <QEvent>

namespace kivano {

ToggleChip::ToggleChip(const QString& title, const QString& symbol, const QString& tooltip, bool isOn,
                       QWidget* parent)
    : OverlayButton(title, symbol, Style::footer, tooltip, parent), isOn_(isOn)
{
    // This fills the onClick of OverlayButton, so an owner that replaces it stops the flipping;
    // onChange is the one to set.
    onClick = [this] {
        setOn(!isOn_);
        if (onChange)
            onChange(isOn_);
    };
    updateLook();
}

void ToggleChip::setOn(bool on)
{
    isOn_ = on;
    updateLook();
}

void ToggleChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateLook();
    OverlayButton::changeEvent(event);
}

void ToggleChip::updateLook()
{
    setBackground(isOn_ ? Theme::accent() : QColor::fromRgbF(1, 1, 1, 0.12f));
    setAlpha(isEnabled() ? 1.0 : 0.35);
}

} // namespace kivano
