#include "tests/support/SubjectFixtures.h"

#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

namespace kivano::test {

namespace {

int channel(int value)
{
    return std::clamp(value, 0, 255);
}

QColor jittered(QRandomGenerator& random, QColor base, int amount)
{
    return QColor(channel(base.red() + random.bounded(-amount, amount + 1)),
                  channel(base.green() + random.bounded(-amount, amount + 1)),
                  channel(base.blue() + random.bounded(-amount, amount + 1)));
}

// A body with a head: an ellipse and a circle overlapping it, in 240×160 units.
QImage subjectMask(QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.scale(size.width() / 240.0, size.height() / 160.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(80, 60, 90, 70));
    painter.drawEllipse(QRectF(100, 30, 40, 40));
    return mask;
}

// Orange with darker stripes, grain and pale patches close to light backdrops, so the subject is
// textured like a real one and not told apart by colour alone.
QColor subjectColour(int x, int y)
{
    if ((x - 125) * (x - 125) + (y - 100) * (y - 100) < 12 * 12 || (x - 112) * (x - 112) + (y - 45) * (y - 45) < 6 * 6)
        return QColor(224, 222, 214);
    return (x / 6 + y / 9) % 3 == 0 ? QColor(150, 60, 20) : QColor(225, 130, 45);
}

void paintBackdrop(QImage& image, Backdrop backdrop, QRandomGenerator& random)
{
    const int w = image.width();
    const int h = image.height();
    if (backdrop == Backdrop::noise) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, jittered(random, QColor(110, 130, 120), 40));
        return;
    }
    QPainter painter(&image);
    switch (backdrop) {
    case Backdrop::flat:
        painter.fillRect(image.rect(), QColor(232, 234, 238));
        break;
    case Backdrop::gradient: {
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, QColor(40, 90, 160));
        gradient.setColorAt(1, QColor(170, 205, 240));
        painter.fillRect(image.rect(), gradient);
        break;
    }
    case Backdrop::noise:
        break;
    case Backdrop::userInterface: {
        // A window: title bar, side bar, lines of text and a button.
        painter.scale(w / 240.0, h / 160.0);
        painter.fillRect(QRectF(0, 0, 240, 160), QColor(246, 246, 247));
        painter.fillRect(QRectF(0, 0, 240, 18), QColor(222, 222, 228));
        painter.fillRect(QRectF(0, 18, 44, 142), QColor(232, 235, 242));
        for (int line = 0; line < 6; ++line)
            painter.fillRect(QRectF(6, 26 + line * 12, 28 + (line % 3) * 4, 3), QColor(90, 92, 100));
        painter.fillRect(QRectF(186, 134, 44, 16), QColor(60, 120, 220));
        for (int line = 0; line < 3; ++line)
            painter.fillRect(QRectF(52 + line * 44, 140, 30, 3), QColor(90, 92, 100));
        break;
    }
    }
}

} // namespace

SubjectFixture subjectFixture(Backdrop backdrop, QSize size)
{
    QRandomGenerator random(0x5eed + int(backdrop));
    QImage image(size, QImage::Format_RGB32);
    paintBackdrop(image, backdrop, random);
    const QImage mask = subjectMask(size);
    QRect extent;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            if (!mask.constScanLine(y)[x])
                continue;
            extent |= QRect(x, y, 1, 1);
            image.setPixelColor(x, y, jittered(random, subjectColour(x * 240 / size.width(), y * 160 / size.height()), 18));
        }
    return {image, mask, extent};
}

double intersectionOverUnion(const QImage& cutOut, QPoint origin, const QImage& mask)
{
    const QImage alpha = cutOut.convertToFormat(QImage::Format_RGBA8888);
    long both = 0;
    long either = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint inCut = QPoint(x, y) - origin;
            const bool cut = alpha.rect().contains(inCut) && alpha.constScanLine(inCut.y())[4 * inCut.x() + 3] >= 128;
            const bool truth = mask.constScanLine(y)[x] != 0;
            both += cut && truth;
            either += cut || truth;
        }
    return either ? double(both) / double(either) : 0.0;
}

} // namespace kivano::test
