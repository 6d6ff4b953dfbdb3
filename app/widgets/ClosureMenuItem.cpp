/*
 * Builds a menu action with an optional key label and tinted icon, and runs the stored handler
 * when the action is triggered.
 */
#include "app/widgets/ClosureMenuItem.h"

#include "app/services/Symbols.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

namespace kivano {

ClosureMenuItem::ClosureMenuItem(const QString& title, const QString& symbol, const QString& key,
                                 Qt::KeyboardModifiers modifiers, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), symbol_(symbol), handler_(std::move(handler))
{
    if (!key.isEmpty()) {
        // Only the key of the first combination is taken from the text; the modifiers come from
        // the separate argument.
        setShortcut(QKeySequence(QKeyCombination(modifiers, QKeySequence(key)[0].key())));
        // This context limits the key to a focused widget that holds the action, instead of the
        // whole window.
        setShortcutContext(Qt::WidgetShortcut);
    }
    if (!symbol.isEmpty()) {
        const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
        setIcon(QIcon(Symbols::pixmap(symbol, 13, tint, qApp->devicePixelRatio())));
    }
    connect(this, &QAction::triggered, this, &ClosureMenuItem::fire);
}

void ClosureMenuItem::fire()
{
    // Calling an empty std::function would throw, so a row without a handler does nothing.
    if (handler_)
        handler_();
}

} // namespace kivano
