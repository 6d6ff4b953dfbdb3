#pragma once

#include "app/store/CaptureStore.h"

#include <QList>

namespace kivano::LaunchLeftovers {

// The program's temporaries outside the store that a quit or a crash may leave: half-written
// settings files beside the settings, and the pictures handed to text recognition in the
// private temporary folder and in its stand-in under the cache folder. Removed at launch once
// they are ten minutes old.
QList<CaptureIntake::TemporaryPlace> places();

} // namespace kivano::LaunchLeftovers
