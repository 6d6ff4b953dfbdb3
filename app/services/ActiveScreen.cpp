/*
 * Keeps only a display number and looks the screen up afresh on each request, so a number that no
 * longer matches a display falls through to the other choices instead of leaving a stale QScreen
 * pointer behind.
 */
#include "app/services/ActiveScreen.h"

#include "platform/process/PerApplication.h"
#include "platform/screens/Monitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace kivano {

ActiveScreen& ActiveScreen::shared()
{
    return PerApplication::object<ActiveScreen>([] { return new ActiveScreen; });
}

QScreen* ActiveScreen::screen() const
{
    if (number_) {
        if (QScreen* match = Monitors::screen(*number_))
            return match;
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

void ActiveScreen::noteActiveScreen()
{
    if (const auto number = Monitors::displayUnderPointer())
        number_ = number;
}

} // namespace kivano
