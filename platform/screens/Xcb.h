#pragma once

// Small helpers over xcb for the platform layer; nothing outside platform/ includes this.

#include "core/MonitorOrder.h"

#include <QList>
#include <QString>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace kivano::Xcb {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's own connection, or null when the program does not run on X11.
xcb_connection_t* qtConnection();
// The root window of the display's default screen.
xcb_window_t root(xcb_connection_t* connection);
xcb_atom_t atom(xcb_connection_t* connection, const char* name);
// One round trip: every request sent before has been handled by the server.
void sync(xcb_connection_t* connection);

// The RandR monitors of the root window in the program's order; the whole root as one
// monitor when the server has no RandR monitors.
QList<MonitorInfo> monitors(xcb_connection_t* connection);

// A connection of our own to $DISPLAY, closed with the object; for work off the GUI thread.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isValid() const;
    xcb_connection_t* get() const { return connection_; }

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace kivano::Xcb
