#pragma once

#include "app/stack/ItemActions.h"

namespace kivano {

class BusyState;

// The environment with text recognition and background removal through its media calls filled in.
ItemActions::Environment withImageReaders(ItemActions::Environment environment);
// The same with the busy rule (asking `busy`, which outlives the actions) and the preview of opened
// images as well.
ItemActions::Environment withImageServices(ItemActions::Environment environment, const BusyState& busy);

} // namespace kivano
