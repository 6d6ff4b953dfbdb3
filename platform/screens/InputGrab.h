#pragma once

class QWindow;

// Active grabs of the pointer and the keyboard for a window of ours, so it gets every key and
// pointer event while another application stays in front. GUI thread; no-ops off X11.
namespace kivano::InputGrab {

enum class Result {
    grabbed,
    busy,   // another client holds a grab (an open menu, a drag): worth trying again shortly
    failed,
};

// Keyboard events go to the window; pointer events to whichever of our windows is under the
// pointer, or to `window` when it is over none of them.
Result grab(QWindow* window);
// While a drag runs: every pointer event to `window`, wherever the pointer is.
void confinePointerTo(QWindow* window);
// Back to pointer events for the window under the pointer.
void releasePointerConfinement(QWindow* window);
// Ends both grabs and sends the request at once.
void release();

} // namespace kivano::InputGrab
