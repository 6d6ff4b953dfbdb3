#pragma once

#include <QSet>
#include <functional>

namespace kivano::StillWindows {

using Restore = std::function<void()>;

// An X grab shows every mapped window: takes the program's windows but `keeping` off the
// screen and, once the windows below have repainted, runs `grab` with the function that puts
// them back. `grab` must call it on the GUI thread when the still is taken. GUI thread.
void whileHidden(const QSet<quint32>& keeping, std::function<void(Restore)> grab);

} // namespace kivano::StillWindows
