#pragma once

#include "platform/screens/TopLevelWindows.h"

#include <QObject>
#include <QRect>
#include <optional>

namespace kivano {

// What the user picks on the frozen screens: an area dragged out, or a window clicked in
// window mode. Points are native root pixels; `pointer` is where the pointer rests at the start,
// so the window under it shows picked before the first move. Space switches modes (when windows
// may be picked); Esc or the right button cancels.
class Picker : public QObject {
    Q_OBJECT
public:
    Picker(QList<TopLevelWindows::Window> windows, bool allowsWindows, bool startsWithWindows, QPoint pointer);

    bool inWindowMode() const { return windowMode_; }
    // The area being dragged, or the window under the pointer in window mode.
    std::optional<QRect> selection() const;
    const std::optional<TopLevelWindows::Window>& hovered() const { return hovered_; }

    void press(QPoint native, Qt::MouseButton button);
    void move(QPoint native);
    void release(QPoint native);
    void key(int key);

signals:
    void changed();
    // `start` is where the drag began.
    void areaPicked(QRect native, QPoint start);
    void windowPicked(const TopLevelWindows::Window& window);
    void cancelled();

private:
    QList<TopLevelWindows::Window> windows_;
    bool allowsWindows_;
    bool windowMode_;
    std::optional<QPoint> dragStart_;
    QPoint pointer_;
    std::optional<TopLevelWindows::Window> hovered_;
};

} // namespace kivano
