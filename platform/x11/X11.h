#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <xcb/xcb.h>

namespace kivano::X11 {

// Qt's own connection to the X server, or null when the program does not run on X11 (offscreen).
// Requests made here are answered in order with Qt's; call only from the GUI thread.
xcb_connection_t* connection();
xcb_window_t rootWindow();

xcb_atom_t atom(const char* name);
QString atomName(xcb_connection_t* connection, xcb_atom_t atom);

// The first 32-bit value of a property (a WINDOW or CARDINAL); none when absent or the window
// is gone.
std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Whether a window manager runs: the root names a check window that names itself back.
bool hasWindowManager();

} // namespace kivano::X11
