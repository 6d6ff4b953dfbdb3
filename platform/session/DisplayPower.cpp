/*
 * Gives XServerQuestion the two functions that make it a DPMS query: one sends the info request,
 * the other reads asleep or awake from the reply's state and power level.
 */
#include "platform/session/DisplayPower.h"

#include <xcb/dpms.h>

namespace kivano {

DisplayPower::DisplayPower()
    : question_(
          &xcb_dpms_id, [](xcb_connection_t* connection) { return xcb_dpms_info(connection).sequence; },
          [](const void* reply) {
              const auto* info = static_cast<const xcb_dpms_info_reply_t*>(reply);
              return isAsleepState(info->state, info->power_level);
          })
{
}

bool DisplayPower::isAsleepState(bool enabled, uint16_t powerLevel)
{
    return enabled && powerLevel != XCB_DPMS_DPMS_MODE_ON;
}

} // namespace kivano
