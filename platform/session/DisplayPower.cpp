#include "platform/session/DisplayPower.h"

#include "platform/x11/X11.h"

#include <xcb/dpms.h>
#include <xcb/xcbext.h>

namespace kivano {

bool DisplayPower::isAsleepState(bool enabled, uint16_t powerLevel)
{
    return enabled && powerLevel != XCB_DPMS_DPMS_MODE_ON;
}

bool DisplayPower::isAsleep()
{
    xcb_connection_t* connection = X11::connection();
    if (!connection)
        return false;
    // Whether the server has the extension is asked once, ahead of need, so that reading the
    // answer a tick later does not wait.
    if (!extensionAsked_) {
        extensionAsked_ = true;
        xcb_prefetch_extension_data(connection, &xcb_dpms_id);
        xcb_flush(connection);
        return asleep_;
    }
    if (pending_) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(connection, *pending_, &reply, &error))
            return asleep_;
        pending_.reset();
        const X11::Reply<xcb_dpms_info_reply_t> info(static_cast<xcb_dpms_info_reply_t*>(reply));
        const X11::Reply<xcb_generic_error_t> failed(error);
        asleep_ = info && isAsleepState(info->state, info->power_level);
        return asleep_;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present)
        return false;
    pending_ = xcb_dpms_info(connection).sequence;
    xcb_flush(connection);
    return asleep_;
}

} // namespace kivano
