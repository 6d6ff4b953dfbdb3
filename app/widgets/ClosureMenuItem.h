#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <functional>

namespace kivano {

// A menu row that carries its own work: the handler runs when the row is chosen. Every menu of
// the program is built from these, fresh each time it is asked for.
class ClosureMenuItem : public QAction {
    Q_OBJECT
public:
    // `title` is already translated; `symbol` names an icon of our set (empty: none); `key` and
    // `modifiers` only label the row, they are no shortcut of their own.
    ClosureMenuItem(const QString& title, const QString& symbol, const QString& key, Qt::KeyboardModifiers modifiers,
                    std::function<void()> handler, QObject* parent = nullptr);

    const QString& symbol() const { return symbol_; }

private:
    void fire();

    QString symbol_;
    std::function<void()> handler_;
};

} // namespace kivano
