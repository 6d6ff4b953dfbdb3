#pragma once

#include "app/capture/CaptureService.h"

namespace kivano {

class BusyState;
class MediaCalls;

// The program's objects that are made on their first use from collaborators only the process's
// entry knows: the capture service, the recording controller, the card actions, the preview and
// the statistics notice. The entry (or a test's main) gives, once and before any application asks
// for one of them, the media calls they use, the busy state they ask and what the capture service
// is made with; each application then makes its own from those.
namespace ProgramObjects {

struct Parts {
    MediaCalls& media;
    const BusyState& busy;
    CaptureService::Environment capture = {};
};

// `parts.media` and `parts.busy` outlive every application made after this.
void makeFrom(Parts parts);

} // namespace ProgramObjects

} // namespace kivano
