#pragma once

#include <QStringList>

namespace kivano::URLCommandConsent {

// The URL commands that need the user's consent before they run.
const QStringList& sensitiveCommands();

// Keeps only sensitive command names, without duplicates, sorted ascending.
QStringList normalized(const QStringList& names);

} // namespace kivano::URLCommandConsent
