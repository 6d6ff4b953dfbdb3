/*
 * Makes an XServerQuestion about the X server's screen saver: one function sends the info request
 * for the root window, the other reads the state in the reply.
 */
#include "platform/session/XScreenSaver.h"

#include "platform/x11/X11.h"

#include <xcb/screensaver.h>

namespace kivano {

XScreenSaver::XScreenSaver()
    : question_(
          &xcb_screensaver_id,
          [](xcb_connection_t* connection) {
              return xcb_screensaver_query_info(connection, X11::rootWindow()).sequence;
          },
          [](const void* reply) {
              return isActiveState(static_cast<const xcb_screensaver_query_info_reply_t*>(reply)->state);
          })
{
}

bool XScreenSaver::isActiveState(uint8_t state)
{
    // Cycling also counts as active.
    return state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE;
}

} // namespace kivano
