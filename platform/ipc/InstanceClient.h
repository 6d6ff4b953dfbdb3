#pragma once

#include "platform/ipc/InstanceMessage.h"

#include <QString>

namespace kivano::InstanceClient {

enum class Result {
    delivered,  // the running copy took the message
    noReceiver, // nobody listens on the socket
    busy,       // the running copy serves too many peers at once: try again shortly
    failed,     // a receiver was there but refused, timed out, or is not ours
};

// Sends one message and waits for the receiver's answer, the whole bounded by `timeoutMs`: a
// copy still launching answers only once its launch is done. Needs no event loop: a second
// launch calls it before the application object exists.
Result send(const QString& socketPath, const InstanceMessage& message, int timeoutMs = 5000);

} // namespace kivano::InstanceClient
