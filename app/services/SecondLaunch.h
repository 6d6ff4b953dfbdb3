#pragma once

#include "platform/ipc/InstanceClient.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace kivano::SecondLaunch {

enum class Handoff {
    delivered, // the running copy took every item
    launch,    // no copy listens: this one runs
    failed,    // a copy runs but did not take them all
};

// What a hand-over does when no copy listens on the socket.
enum class Unanswered {
    launch,          // before this copy claims the lock: it launches, and its claim finds out the rest
    waitForHolder,   // the lock is taken: its holder, still launching, gets a few seconds to listen
};

// Hands the items (none: a request to reopen) to the running copy of the bundle's channel, in as many
// messages as they need. A copy that serves too many peers at once gets some seconds. Needs no
// event loop.
Handoff handOver(const std::optional<QString>& bundleIdentifier, const QList<QUrl>& items, Unanswered unanswered);

// What tries to hand one message to the socket: InstanceClient::send, or a test's stand-in that
// counts the tries.
using Sender = std::function<InstanceClient::Result(const QString& socketPath, const InstanceMessage& message)>;
Handoff handOver(const std::optional<QString>& bundleIdentifier, const QList<QUrl>& items, Unanswered unanswered,
                 const Sender& sender);

} // namespace kivano::SecondLaunch
