/*
 * Orders the program's floating panels by level itself, since their flags bypass the window
 * manager. configure stores the level as a dynamic property on the widget, and orderFront reads it
 * back from the top-level widgets to decide which ones to raise again.
 */
#include "platform/windows/OverlayWindow.h"

#include "platform/x11/X11.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace kivano::OverlayWindow {

namespace {

const char* const kLevelProperty = "kivanoWindowLevel";

int levelOf(const QWidget* window)
{
    // A widget that was never given a level has no such property and counts as 0, below the named
    // levels.
    return window->property(kLevelProperty).toInt();
}

} // namespace

void configure(QWidget* window, Level level, bool ignoresMouse)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (ignoresMouse)
        flags |= Qt::WindowTransparentForInput;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    window->setProperty(kLevelProperty, int(level));
}

void orderFront(QWidget* window)
{
    window->show();
    window->raise();
    const int level = levelOf(window);
    QList<QWidget*> above;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        // Panels of the same level are left out, so the window just shown ends up over its equals.
        if (other != window && other->isVisible() && levelOf(other) > level)
            above.append(other);
    }
    // Lowest level first, because the last one raised ends on top: after a panel of level 25,
    // those of 101 are raised, then those of 1000.
    std::stable_sort(above.begin(), above.end(),
                     [](const QWidget* a, const QWidget* b) { return levelOf(a) < levelOf(b); });
    for (QWidget* other : above)
        other->raise();
}

bool hasCompositor()
{
    xcb_connection_t* c = X11::connection();
    if (!c)
        return false;
    const xcb_atom_t selection = X11::atom("_NET_WM_CM_S0");
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    // free accepts null, so a failed request needs no branch of its own.
    std::free(reply);
    return owned;
}

} // namespace kivano::OverlayWindow
