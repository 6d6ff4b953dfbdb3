#pragma once

#include "app/stack/ItemActions.h"

namespace kivano {

// The environment with the program's own text recognition and background removal filled in.
ItemActions::Environment withImageReaders(ItemActions::Environment environment);
// The same with the busy rule and the preview of opened images as well.
ItemActions::Environment withImageServices(ItemActions::Environment environment);

} // namespace kivano
