#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace kivano {

class HUDPanel;

// The one transient message panel: a symbol and a line of text at the top centre of the active
// screen, never taking focus, letting clicks through. A newer message replaces the one showing
// and restarts the timer with its own duration. GUI thread only.
namespace Toast {

// `text` is already translated; `symbol` names an icon of our set (an unknown name leaves the
// icon area empty); `duration` in seconds.
void show(const QString& text, const QString& symbol, double duration);

// The panel once the first toast was shown, else null.
HUDPanel* panel();

// A rectangle of Qt's global coordinates that toasts stay out of while it is set (a region whose
// frames are being taken); a toast showing moves at once.
void setKeepOut(const std::optional<QRect>& region);

} // namespace Toast

} // namespace kivano
