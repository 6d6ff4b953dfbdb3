#pragma once

#include "core/shell/KeyCombo.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace kivano {

class CaptureStore;
class HotKeyCenter;

// The keys of a hovered card: while the pointer rests on a stack card, Ctrl+C copies it,
// Ctrl+S saves it, Ctrl+W closes it, Ctrl+E edits it and Space toggles the preview, from any
// program. They are system-wide hot keys held only while the pointer stays on the card and
// moves now and then; leaving, a drag, the card going away or 6 s without a move release them.
// GUI thread only.
class HoverShortcuts : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Environment {
        HotKeyCenter* center = nullptr;
        CaptureStore* store = nullptr;
        std::function<void(const QUuid&)> copy;
        std::function<void(const QUuid&)> save;
        std::function<void(const QUuid&)> close;
        std::function<void(const QUuid&)> edit;
        std::function<void(const QUuid&)> togglePreview;
        Clock now;
        // The pointer in global Qt coordinates.
        std::function<QPoint()> pointer;
    };

    struct Binding {
        quint32 keyCode;
        quint32 modifiers;
        std::function<void(const QUuid&)> action;
    };

    static constexpr quint32 firstID = 100;
    static constexpr int checkMs = 300;
    static constexpr std::chrono::milliseconds idleLimit{6000};
    static constexpr quint32 editKeyCode = 14;

    explicit HoverShortcuts(Environment environment, QObject* parent = nullptr);
    static HoverShortcuts& shared();

    void mouseMoved(const QUuid& id, QWidget* window);
    void mouseLeft(const QUuid& id);
    void deactivate();
    // Runs the hovered card's action for the combination; false when no card key takes it.
    bool performCardAction(const KeyCombo& combo);

    std::optional<QUuid> activeID() const { return activeID_; }

private:
    void check();
    bool applies(const Binding& binding, const QUuid& id) const;

    Environment env_;
    QList<Binding> bindings_;
    std::optional<QUuid> activeID_;
    QPointer<QWidget> activeWindow_;
    std::chrono::milliseconds lastMove_{std::chrono::milliseconds::min()};
    QTimer pollTimer_;
};

} // namespace kivano
