#pragma once

#include <QWidget>

namespace kivano {

// The small dark floating panel of the self timer, the scrolling capture, the recording controls
// and the toast. It never takes focus; its owner adds labels and buttons to effect().
class HUDPanel : public QWidget {
    Q_OBJECT
public:
    HUDPanel(QSize size, bool ignoresMouse, int cornerRadius = 16);

    QWidget* effect() const { return effect_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* effect_;
    int cornerRadius_;
    bool translucent_;
};

} // namespace kivano
