// kivano-test-picture-window <png> <x> <y> [--notched]
// Maps a titled window at (x, y) showing the picture pixel for pixel; with --notched, a square
// of 16 pixels is cut from each corner of its shape. Prints "ready" once it is exposed.
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kNotch = 16;

class PictureWindow : public QWidget {
public:
    explicit PictureWindow(QImage picture) : picture_(std::move(picture)) { setFixedSize(picture_.size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, picture_);
        if (!announced_) {
            announced_ = true;
            std::puts("ready");
            std::fflush(stdout);
        }
    }

private:
    QImage picture_;
    bool announced_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4)
        return 64;
    PictureWindow window{QImage(arguments[1])};
    window.setWindowTitle(QStringLiteral("picture-window"));
    if (arguments.contains(QStringLiteral("--notched"))) {
        const QRect all(QPoint(), window.size());
        QRegion shape(all);
        for (QPoint corner : {all.topLeft(), all.topRight() - QPoint(kNotch - 1, 0), all.bottomLeft() - QPoint(0, kNotch - 1),
                              all.bottomRight() - QPoint(kNotch - 1, kNotch - 1)})
            shape -= QRect(corner, QSize(kNotch, kNotch));
        window.setMask(shape);
    }
    window.move(arguments[2].toInt(), arguments[3].toInt());
    window.show();
    return app.exec();
}
