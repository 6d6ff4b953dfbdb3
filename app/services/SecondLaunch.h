#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace kivano::SecondLaunch {

enum class Handoff {
    delivered, // the running copy took every item
    launch,    // no copy listens: this one runs
    failed,    // a copy runs but did not take them all
};

// Hands the items (none: a request to reopen) to the running copy of the bundle's channel, in as many
// messages as they need. A copy that holds the lock but does not listen yet (still launching) or
// serves too many peers at once gets a few seconds. Needs no event loop.
Handoff handOver(const std::optional<QString>& bundleIdentifier, const QList<QUrl>& items);

} // namespace kivano::SecondLaunch
