#pragma once

#include "platform/module/MediaFunctions.h"

namespace kivano {

// The entry points of the media code, under this build: the table the media module hands out and
// the one the in-process calls go through.
MediaFunctions mediaFunctionTable();

} // namespace kivano
