#pragma once

#include <QWidget>

namespace kivano {

// The accent border a window shows while a drag it can take is over it: drawn over the window's
// whole content, above every child, and invisible to the pointer.
class DropHighlight : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 4;

    explicit DropHighlight(QWidget* parent);

    void setShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kivano
