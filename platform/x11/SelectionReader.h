#pragma once

#include "core/foundation/Expected.h"

#include <QByteArray>
#include <xcb/xcb.h>

namespace kivano::X11 {

enum class SelectionFailure {
    // No owner, the owner refused the form, or the display could not be reached.
    refused,
    // The content is larger than allowed: nothing of it, or nothing past the limit, was read.
    tooLarge,
    // The owner stopped answering.
    timedOut,
};

// Asks the owner of `selection` for its content in the form `target`, as a requestor at `time`
// (the owner looks the request up by it), and reads it on a connection of our own. Content above
// `maxBytes` is refused before it is read: a reply by the length the server holds for it, an
// incremental one (INCR) by the size its owner announces and then by what has arrived. Waits up
// to `stepTimeoutMs` for each answer of the owner.
Expected<QByteArray, SelectionFailure> readSelection(const QByteArray& selection, const QByteArray& target,
                                                     xcb_timestamp_t time, qint64 maxBytes, int stepTimeoutMs);

} // namespace kivano::X11
