#pragma once

#include "app/stack/ItemActions.h"

namespace kivano {

// The environment with the program's own text recognition, background removal, busy rule and
// preview of opened images filled in.
ItemActions::Environment withImageServices(ItemActions::Environment environment);

} // namespace kivano
