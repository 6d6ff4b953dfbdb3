#pragma once

#include <QSet>
#include <QStringList>

namespace kivano::URLCommandConsent {

// The URL commands that may need the user's consent before they run.
const QStringList& sensitiveCommands();

// Whether a command with these query-item names needs consent; `recordingPrepared` is true while
// a recording is being prepared.
bool requiresConsent(const QString& command, const QSet<QString>& queryNames, bool recordingPrepared);

// Whether the user let the command run without asking again.
bool isAllowed(const QString& command, const QStringList& allowed);

// Keeps only sensitive command names, without duplicates, sorted ascending.
QStringList normalized(const QStringList& names);

// The list with the command added, normalised.
QStringList allowing(const QString& command, const QStringList& allowed);

} // namespace kivano::URLCommandConsent
