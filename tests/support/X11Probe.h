#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace kivano::test {

// Reads what the window manager and the X server say about windows, through a connection of
// its own, so the program under test sees no extra traffic on Qt's connection.
// Whether another client (an overlay, a picker) holds the keyboard: a probe grab is refused.
bool keyboardIsGrabbed();

class X11Probe {
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    uint32_t activeWindow();                  // _NET_ACTIVE_WINDOW of the root, 0 when unset
    uint32_t inputFocus();
    bool overrideRedirect(uint32_t window);
    bool isMapped(uint32_t window);
    // Where the window's top-left corner lies on the root, inside any frame around it.
    std::optional<QPoint> rootPosition(uint32_t window);
    std::optional<uint32_t> cardinal(uint32_t window, const char* property);
    // The aspect ratio WM_NORMAL_HINTS asks for (its smallest one), none when it asks for none.
    std::optional<QSize> aspect(uint32_t window);
    // Whether the window's _NET_WM_STATE holds the named state.
    bool hasState(uint32_t window, const char* state);
    // Whether `upper` (or the frame the window manager put it in) is stacked above `lower`'s.
    bool isAbove(uint32_t upper, uint32_t lower);
    // The managed windows from the bottom up (the root's _NET_CLIENT_LIST_STACKING).
    QList<uint32_t> clientStacking();
    // A managed window's rectangle on the root grown by its _NET_FRAME_EXTENTS: what it covers.
    QRect frame(uint32_t window);
    // The window owning a selection ("XdndSelection" while a drag runs), 0 when none.
    uint32_t selectionOwner(const char* selection);

private:
    uint32_t atom(const char* name);
    uint32_t topLevel(uint32_t window);
    xcb_connection_t* connection_;
};

// A plain managed window of another client (its own connection), which the window manager
// focuses when it maps: the "application in front" of focus tests.
class ForeignWindow {
public:
    explicit ForeignWindow(const QRect& geometry = QRect(40, 40, 400, 300));
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    uint32_t id() const { return window_; }
    // Asks the window manager to activate it, as a pager would, until the root says it is
    // active: a window manager that has just started may ignore the first request.
    bool activate(X11Probe& probe);
    // Asks the window manager to make it cover the whole screen.
    void makeFullScreen();

private:
    void requestActivation();
    void sendToRoot(const char* type, uint32_t first, uint32_t second);

    xcb_connection_t* connection_;
    uint32_t window_ = 0;
};

} // namespace kivano::test
