#include "app/capture/StillWindows.h"

#include "platform/screens/HiddenWindows.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace kivano::StillWindows {

namespace {

// Windows below the ones we unmapped repaint on Expose, asynchronously: give them a moment.
constexpr int kRepaintWaitMs = 60;

} // namespace

void whileHidden(const QSet<quint32>& keeping, std::function<void(Restore)> grab)
{
    auto hidden = std::make_shared<HiddenWindows>(HiddenWindows::hideAllExcept(keeping));
    Restore restore = [hidden] { hidden->restore(); };
    if (hidden->isEmpty())
        grab(std::move(restore));
    else
        QTimer::singleShot(kRepaintWaitMs, qApp, [grab = std::move(grab), restore] { grab(restore); });
}

} // namespace kivano::StillWindows
