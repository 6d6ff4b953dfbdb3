#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kivano {

// The image of a card or a pinned capture. It takes no clicks: presses and drags go to the view
// that holds it.
class AspectImageView : public QWidget {
    Q_OBJECT
public:
    // How the image fills the view: stretched, fitted inside keeping its aspect ratio, filling
    // the view keeping its aspect ratio (cut at the sides), or fitted inside unless it is taller
    // than the view, which it then fills across, its top at the view's top (cut at the bottom).
    enum class Gravity { resize, resizeAspect, resizeAspectFill, resizeAspectTop };

    explicit AspectImageView(QWidget* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    Gravity gravity() const { return gravity_; }
    void setGravity(Gravity gravity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect targetRect() const;

    QImage image_;
    Gravity gravity_ = Gravity::resizeAspect;
    // The image scaled smoothly for the current frame and pixel ratio: a large capture is
    // scaled once, not at every repaint.
    QPixmap scaled_;
};

} // namespace kivano
