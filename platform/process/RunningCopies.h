#pragma once

#include <QList>
#include <QString>

namespace kivano::RunningCopies {

// The processes of this user, other than this one, whose program file lies inside `folder`.
QList<int> inFolder(const QString& folder);

// Asks the processes to end (SIGTERM through a pidfd, so a reused process id is never hit),
// waits up to `termMs` while the event loop keeps running, then ends the rest by force and
// waits up to `killMs` more. True when none is left.
bool quit(const QList<int>& pids, int termMs = 5000, int killMs = 2000);

} // namespace kivano::RunningCopies
