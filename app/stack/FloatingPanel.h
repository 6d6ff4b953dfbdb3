#pragma once

#include <QWidget>

namespace kivano {

// A borderless panel that floats above every window on every desktop and never takes the
// keyboard focus, so clicking it leaves the user's application in front. It bypasses the
// window manager (override-redirect): no task bar or pager entry, no Alt-Tab, first click acts.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    FloatingPanel(QWidget* content, int cornerRadius);

    QWidget* contentView() const { return content_; }

    // Shows the panel without activating it and lifts it above windows mapped since.
    void orderFront();
    void orderOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    int cornerRadius_;
};

} // namespace kivano
