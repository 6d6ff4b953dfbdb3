#pragma once

#include <QImage>
#include <QWidget>

namespace kivano {

class Picker;

// The frozen picture of one monitor, drawn over it, with the picker's selection on top.
class PickerView : public QWidget {
    Q_OBJECT
public:
    // `native` is the monitor's rectangle in root pixels, `frozen` its picture.
    PickerView(Picker& picker, QRect native, QImage frozen, QScreen* screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint nativeOf(QPointF local) const;

    Picker& picker_;
    QRect native_;
    QImage frozen_;
};

} // namespace kivano
