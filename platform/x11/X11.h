#pragma once

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <memory>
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

// A reply of xcb, freed with the owner.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Why the program cannot open an X11 display, naming what is missing, or none when it can (or
// when Qt was told to use another platform). Asked before the application object exists, which
// would otherwise abort.
std::optional<QString> displayProblem();

// One round trip: every request sent before has been handled by the server.
void sync(xcb_connection_t* connection);

// A connection of our own to $DISPLAY, closed with the object: for work off the GUI thread,
// whose replies must not mix with Qt's.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isValid() const;
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const;

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace kivano::X11
