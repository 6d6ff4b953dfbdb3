#pragma once

namespace kivano::WindowManagerMessages {

// Drops the client messages that some window managers send to every window they iconify or
// restore and that Qt does not know, so it would warn about each one on stderr: openbox's
// _KDE_WM_CHANGE_STATE. What they announce reaches Qt through WM_STATE as well. Installs a
// filter on Qt's X11 event stream once; does nothing off X11. GUI thread only.
void dropUnknownToQt();

} // namespace kivano::WindowManagerMessages
