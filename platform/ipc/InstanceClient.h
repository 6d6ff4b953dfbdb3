#pragma once

#include "platform/ipc/InstanceMessage.h"

#include <QString>

namespace kivano::InstanceClient {

enum class Result {
    delivered,  // the running copy took the message
    noReceiver, // nobody listens on the socket
    failed,     // a receiver was there but refused, timed out, or is not ours
};

// Sends one message and waits for the receiver's answer, each step bounded by `timeoutMs`.
// Needs no event loop: a second launch calls it before the application object exists.
Result send(const QString& socketPath, const InstanceMessage& message, int timeoutMs = 1000);

} // namespace kivano::InstanceClient
