#pragma once

#include "platform/update/Updater.h"

#include <functional>

namespace kivano::UpdateDialog {

// The updater's own small dialog at the end of a check the user started: up to date, an update
// ready with "설치 후 다시 실행" (runs `install`) or "나중에", or why the check failed. One at a
// time; it does not block.
void show(const UserCheckOutcome& outcome, std::function<void()> install);

} // namespace kivano::UpdateDialog
