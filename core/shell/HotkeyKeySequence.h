#pragma once

#include "core/shell/Hotkey.h"

#include <QKeySequence>

namespace kivano {

// The key sequence a Linux desktop shows for a stored combination: command → Ctrl,
// control → Meta (Super), option → Alt, shift → Shift; F13 to F15 are Print, Scroll Lock and
// Pause, where the X11 layer grabs them. Empty for a key code without a key here.
QKeySequence keySequence(const Hotkey& hotkey);

// Its native text, e.g. "Ctrl+Shift+4".
QString keyLabel(const Hotkey& hotkey);

} // namespace kivano
