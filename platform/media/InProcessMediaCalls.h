#pragma once

#include "platform/module/FunctionTableMediaCalls.h"

namespace kivano {

// The media calls made directly on the media code linked into the process, as tests and
// benchmarks make them.
class InProcessMediaCalls : public FunctionTableMediaCalls {
public:
    InProcessMediaCalls();
};

} // namespace kivano
