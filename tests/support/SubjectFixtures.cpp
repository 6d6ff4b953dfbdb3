/*
 * Builds pictures of a known subject on backdrops of several kinds, with the mask that says which
 * pixels are the subject, and scores a cut-out against such a mask. One family shows a textured
 * figure laid out in 240 by 160 units, the other a red disc with a dark outline laid out for a
 * width of 1600. Random detail comes from a generator seeded by the backdrop, so a picture repeats
 * from run to run. The order of the draws is therefore part of the result: one draw more or less
 * changes the random detail after it.
 */
#include "tests/support/SubjectFixtures.h"

#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kivano::test {

namespace {

// QColor takes a channel outside 0 to 255 for an invalid colour, so sums are clamped first.
int channel(int value)
{
    return std::clamp(value, 0, 255);
}

// bounded() leaves out its upper end, so the + 1 makes the offset run from -amount to amount. Each
// channel has its own draw, so the hue shifts as well as the lightness.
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
    // Without antialiasing the painter leaves only 0 and 255, so a mask pixel is either subject or
    // not.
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
    // Two round patches, of radius 12 on the body and 6 on the head, take precedence over the
    // stripes.
    if ((x - 125) * (x - 125) + (y - 100) * (y - 100) < 12 * 12 || (x - 112) * (x - 112) + (y - 45) * (y - 45) < 6 * 6)
        return QColor(224, 222, 214);
    // Blocks of 6 by 9 units form diagonal stripes, every third one dark: (0, 0) gives 0 and is
    // dark, (6, 0) gives 1 and is light, (18, 0) gives 3 and is dark again.
    return (x / 6 + y / 9) % 3 == 0 ? QColor(150, 60, 20) : QColor(225, 130, 45);
}

QColor shaded(QColor base, int amount)
{
    return QColor(channel(base.red() + amount), channel(base.green() + amount), channel(base.blue() + amount));
}

// Threads crossing over and under each other every 4 units, each rounded across its width.
QColor clothColour(double u, double v)
{
    // Cells of 4 by 4 units alternate like a chessboard. At (1, 5) the cell numbers are 0 and 1,
    // an odd sum, so the darker thread is on top; its position is 1 / 4 = 0.25, where the sine is
    // 0.707 and the colour is raised by 12.
    const bool across = (int(u / 4) + int(v / 4)) % 2 == 0;
    const double position = (across ? v : u) / 4;
    const int rounding = int(18 * std::sin((position - std::floor(position)) * M_PI));
    return shaded(across ? QColor(92, 118, 150) : QColor(58, 80, 112), rounding);
}

// Smooth random relief: a grid of `cells` random values from -1 to 1, bilinearly interpolated.
class Relief {
public:
    // Cells are interpolated between their corners, so there is one value more than cells each
    // way: 6 by 4 cells take 7 * 5 = 35 draws.
    Relief(QRandomGenerator& random, QSize cells)
        : cells_(cells)
    {
        for (int i = 0; i < (cells.width() + 1) * (cells.height() + 1); ++i)
            values_.append(random.generateDouble() * 2 - 1);
    }
    // At (u, v) of a 240×160 picture.
    double at(double u, double v) const
    {
        const double gx = u / 240 * cells_.width();
        const double gy = v / 160 * cells_.height();
        // A point on the far edge belongs to the last cell, with a fraction of 1; a cell further
        // on would read past the grid.
        const int x = std::min(int(gx), cells_.width() - 1);
        const int y = std::min(int(gy), cells_.height() - 1);
        const double fx = gx - x;
        const double fy = gy - y;
        const auto value = [this](int i, int j) { return values_[j * (cells_.width() + 1) + i]; };
        return (value(x, y) * (1 - fx) + value(x + 1, y) * fx) * (1 - fy)
            + (value(x, y + 1) * (1 - fx) + value(x + 1, y + 1) * fx) * fy;
    }

private:
    QSize cells_;
    QList<double> values_;
};

// Sky over foliage meeting in a soft horizon, with soft blotches of light and leaf colour and
// fine detail.
void paintScene(QImage& image, QRandomGenerator& random)
{
    // The fewer the cells, the wider the blotches: a cell of `light` is 40 units wide, one of
    // `detail` only 3.
    const Relief light(random, {6, 4});
    const Relief leaves(random, {9, 6});
    const Relief detail(random, {80, 54});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double u = x * 240.0 / image.width();
            const double v = y * 160.0 / image.height();
            // The horizon: 0 down to v = 50, 1 from v = 110, and an even mix of sky and ground at
            // v = 80.
            const double ground = std::clamp((v - 50) / 60, 0.0, 1.0);
            const double green = std::clamp(0.5 + leaves.at(u, v), 0.0, 1.0) * ground;
            const QColor top(150, 172, 196);
            // Full green takes the ground from 112, 96, 70 to 72, 126, 50.
            const QColor bottom(int(112 - 40 * green), int(96 + 30 * green), int(70 - 20 * green));
            const QColor base(int(top.red() + (bottom.red() - top.red()) * ground),
                              int(top.green() + (bottom.green() - top.green()) * ground),
                              int(top.blue() + (bottom.blue() - top.blue()) * ground));
            image.setPixelColor(x, y, shaded(base, int(24 * light.at(u, v) + 14 * detail.at(u, v))));
        }
}

// A camera's grain: each channel of every pixel off by a bell-shaped amount.
void addGrain(QImage& image, QRandomGenerator& random)
{
    const auto grain = [&random] {
        // Three even draws add up to between -78 and 78, with values near 0 the likeliest.
        return random.bounded(-26, 27) + random.bounded(-26, 27) + random.bounded(-26, 27);
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            image.setPixelColor(x, y, QColor(channel(c.red() + grain()), channel(c.green() + grain()),
                                             channel(c.blue() + grain())));
        }
}

void paintBackdrop(QImage& image, Backdrop backdrop, QRandomGenerator& random)
{
    const int w = image.width();
    const int h = image.height();
    // Noise, texture and photo write their pixels one by one and return before a painter is opened
    // on the image.
    if (backdrop == Backdrop::noise) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, jittered(random, QColor(110, 130, 120), 40));
        return;
    }
    if (backdrop == Backdrop::texture) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, jittered(random, clothColour(x * 240.0 / w, y * 160.0 / h), 12));
        return;
    }
    if (backdrop == Backdrop::photo) {
        paintScene(image, random);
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
    // These have returned above; naming them instead of a default lets a compiler warn of a value
    // left out.
    case Backdrop::noise:
    case Backdrop::texture:
    case Backdrop::photo:
        break;
    case Backdrop::userInterface: {
        // A window: title bar, side bar, lines of text and a button.
        painter.scale(w / 240.0, h / 160.0);
        painter.fillRect(QRectF(0, 0, 240, 160), QColor(246, 246, 247));
        painter.fillRect(QRectF(0, 0, 240, 18), QColor(222, 222, 228));
        painter.fillRect(QRectF(0, 18, 44, 142), QColor(232, 235, 242));
        // Side bar entries 12 units apart, 28, 32 and 36 wide by turns.
        for (int line = 0; line < 6; ++line)
            painter.fillRect(QRectF(6, 26 + line * 12, 28 + (line % 3) * 4, 3), QColor(90, 92, 100));
        painter.fillRect(QRectF(186, 134, 44, 16), QColor(60, 120, 220));
        for (int line = 0; line < 3; ++line)
            painter.fillRect(QRectF(52 + line * 44, 140, 30, 3), QColor(90, 92, 100));
        break;
    }
    }
}

// The backdrop, the subject drawn where `mask` is set when there is one, then a photo's grain.
QImage picture(Backdrop backdrop, QSize size, const QImage* mask)
{
    // The backdrop is painted first from this seed, so it is the same with and without a subject.
    // Only a photo's grain differs between the two, as the subject's jitter uses up draws before
    // it.
    QRandomGenerator random(0x5eed + int(backdrop));
    QImage image(size, QImage::Format_RGB32);
    paintBackdrop(image, backdrop, random);
    for (int y = 0; mask && y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Integer scaling back to the 240 by 160 units: x = 201 in a picture 480 wide takes
            // the colour of unit 100.
            if (mask->constScanLine(y)[x])
                image.setPixelColor(x, y, jittered(random, subjectColour(x * 240 / size.width(), y * 160 / size.height()), 18));
        }
    // Last, so that the grain lies over subject and backdrop alike.
    if (backdrop == Backdrop::photo)
        addGrain(image, random);
    return image;
}

// One channel of a plasma fractal: the corners random, then every rectangle's edge midpoints and
// centre set once to the mean of their ends plus a random offset of ±128/depth.
class Plasma {
public:
    // A value of -1 marks a point not yet set, which displace() tests for. The corners have to be
    // set before divide() starts, since it takes the corners of its rectangle as known.
    Plasma(QRandomGenerator& random, QSize size)
        : random_(random)
        , width_(size.width())
        , values_(size_t(size.width()) * size_t(size.height()), -1.0)
    {
        const int right = size.width() - 1;
        const int bottom = size.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
            at(corner.x(), corner.y()) = random_.bounded(256.0);
        divide(0, 0, right, bottom, 1);
    }
    double value(int x, int y) const { return values_[size_t(y) * size_t(width_) + size_t(x)]; }

private:
    double& at(int x, int y) { return values_[size_t(y) * size_t(width_) + size_t(x)]; }
    void displace(int x, int y, double a, double b, double amount)
    {
        // Neighbouring rectangles share an edge, so its midpoint comes up again; it keeps its
        // first value, or the sides would not meet. The clamp at 0 keeps a set point from looking
        // unset.
        if (at(x, y) < 0)
            at(x, y) = std::clamp((a + b) / 2 + amount * (random_.generateDouble() - 0.5), 0.0, 255.0);
    }
    void divide(int x1, int y1, int x2, int y2, int depth)
    {
        // Stops when no pixel lies between the corners in either direction; a narrow but tall
        // rectangle is still divided.
        if (x2 - x1 < 2 && y2 - y1 < 2)
            return;
        const int xm = (x1 + x2) / 2;
        const int ym = (y1 + y2) / 2;
        // The largest offset is half of this: 128 at depth 1, 64 at depth 2, 32 at depth 4.
        const double amount = 256.0 / depth;
        displace(xm, y1, at(x1, y1), at(x2, y1), amount);
        displace(xm, y2, at(x1, y2), at(x2, y2), amount);
        displace(x1, ym, at(x1, y1), at(x1, y2), amount);
        displace(x2, ym, at(x2, y1), at(x2, y2), amount);
        // The centre is the mean of the four edge midpoints, so it has to come after them.
        displace(xm, ym, (at(xm, y1) + at(xm, y2)) / 2, (at(x1, ym) + at(x2, ym)) / 2, amount);
        divide(x1, y1, xm, ym, depth + 1);
        divide(xm, y1, x2, ym, depth + 1);
        divide(x1, ym, xm, y2, depth + 1);
        divide(xm, ym, x2, y2, depth + 1);
    }

    // A reference, so that the next channel carries on the sequence instead of repeating it.
    QRandomGenerator& random_;
    int width_;
    std::vector<double> values_;
};

void paintPlasma(QImage& image, QRandomGenerator& random)
{
    const Plasma red(random, image.size());
    const Plasma green(random, image.size());
    const Plasma blue(random, image.size());
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(int(red.value(x, y)), int(green.value(x, y)), int(blue.value(x, y)));
    }
}

// One pass of a running mean `2 * radius + 1` long along the rows (or, transposed, the columns).
QImage boxBlurred(const QImage& image, int radius)
{
    QImage out(image.size(), image.format());
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        int sum[3] = {0, 0, 0};
        const auto add = [&](int x, int sign) {
            // Beyond either end the edge pixel counts again, so the window holds the same number
            // of pixels everywhere.
            const QRgb p = in[std::clamp(x, 0, w - 1)];
            sum[0] += sign * qRed(p);
            sum[1] += sign * qGreen(p);
            sum[2] += sign * qBlue(p);
        };
        for (int x = -radius; x <= radius; ++x)
            add(x, 1);
        const int n = 2 * radius + 1;
        // The sums slide along with the window, so the cost of a pixel does not grow with the
        // radius. With radius 1 at x = 5 they cover 4 to 6; then 7 is added and 4 taken off.
        for (int x = 0; x < w; ++x) {
            row[x] = qRgb(sum[0] / n, sum[1] / n, sum[2] / n);
            add(x + radius + 1, 1);
            add(x - radius, -1);
        }
    }
    return out;
}

QImage transposed(const QImage& image)
{
    QImage out(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.setPixel(y, x, image.pixel(x, y));
    return out;
}

// Three box passes each way: close to a Gaussian blur of sigma 2 * `radius`.
QImage blurred(QImage image, int radius)
{
    // Each round blurs along the rows and transposes, so after two rounds both directions are
    // blurred and the picture is the right way round again.
    for (int axis = 0; axis < 2; ++axis) {
        for (int pass = 0; pass < 3; ++pass)
            image = boxBlurred(image, radius);
        image = transposed(image);
    }
    return image;
}

// Calls `noisy` once for each pixel, row by row from the top; a callback that draws random numbers
// depends on that order.
void addNoise(QImage& image, const std::function<QRgb(QRgb)>& noisy)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = noisy(row[x]);
    }
}

// The Box-Muller transform: two even draws give one value with mean 0 and standard deviation 1.
// generateDouble() can return 0 but not 1, so subtracting it from 1 keeps the logarithm's argument
// above 0.
double gaussian(QRandomGenerator& random)
{
    const double u = 1.0 - random.generateDouble();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * random.generateDouble());
}

} // namespace

SubjectFixture subjectFixture(Backdrop backdrop, QSize size)
{
    const QImage mask = subjectMask(size);
    QRect extent;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Uniting a null rectangle with another gives the other, so the extent grows from the
            // first set pixel and stays null if there is none.
            if (mask.constScanLine(y)[x])
                extent |= QRect(x, y, 1, 1);
        }
    return {picture(backdrop, size, &mask), mask, extent};
}

QImage backdropOnly(Backdrop backdrop, QSize size)
{
    return picture(backdrop, size, nullptr);
}

// The order of the steps shapes the picture: the blur comes before the disc, which keeps its edge
// sharp, and the noise after it, so that it covers disc and backdrop alike.
SubjectFixture discFixture(DiscBackdrop backdrop, QSize size)
{
    // Only the width sets the scale: at 800 the radius is 140 and the outline 4.
    const double scale = size.width() / 1600.0;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double radius = 280 * scale;
    const double outline = 8 * scale;
    QRandomGenerator random(0xd16a + int(backdrop));
    QImage image(size, QImage::Format_RGB32);
    if (backdrop == DiscBackdrop::flatGrey)
        image.fill(QColor(128, 128, 128));
    if (backdrop == DiscBackdrop::gradient) {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(30, 70, 140));
        gradient.setColorAt(1, QColor(210, 225, 245));
        painter.fillRect(image.rect(), gradient);
    }
    if (backdrop == DiscBackdrop::plasmaWithGreyNoise || backdrop == DiscBackdrop::blurredPlasmaWithGaussianNoise)
        paintPlasma(image, random);
    // At least 1, since a radius of 0 blurs nothing: a width of 100 gives 0.25, which rounds to 0.
    if (backdrop == DiscBackdrop::blurredPlasmaWithGaussianNoise)
        image = blurred(image, std::max(1, int(std::lround(4 * scale))));

    const QRectF disc(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(28, 24, 24), outline));
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(disc);
    // The painter has to let go of the image before the noise writes to its rows.
    painter.end();

    if (backdrop == DiscBackdrop::plasmaWithGreyNoise)
        addNoise(image, [&random](QRgb p) {
            // One draw for all three channels changes the lightness and leaves the noise
            // colourless.
            const int grey = random.bounded(-40, 41);
            return qRgb(channel(qRed(p) + grey), channel(qGreen(p) + grey), channel(qBlue(p) + grey));
        });
    if (backdrop == DiscBackdrop::blurredPlasmaWithGaussianNoise)
        addNoise(image, [&random](QRgb p) {
            // A draw for each channel, with a standard deviation of 8, makes the noise coloured.
            const auto noisy = [&random](int value) { return channel(int(std::lround(value + 8 * gaussian(random)))); };
            return qRgb(noisy(qRed(p)), noisy(qGreen(p)), noisy(qBlue(p)));
        });

    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter maskPainter(&mask);
    maskPainter.setPen(Qt::NoPen);
    maskPainter.setBrush(Qt::white);
    // The pen straddles the disc's edge, so half of the outline lies outside the radius: 280 + 4 =
    // 284 at a width of 1600. The mask thus counts the outline as subject.
    const double outer = radius + outline / 2;
    maskPainter.drawEllipse(centre, outer, outer);
    maskPainter.end();
    // Taken from the geometry and widened to whole pixels: at 1600 by 1200 it starts at (516, 316)
    // and is 568 each way.
    const QRect extent = QRectF(centre - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer)).toAlignedRect();
    return {image, mask, extent};
}

// `origin` is where the cut-out's top left corner lies in the mask. Only the mask's pixels are
// visited, so any part of the cut-out beyond them does not count.
double intersectionOverUnion(const QImage& cutOut, QPoint origin, const QImage& mask)
{
    const QImage alpha = cutOut.convertToFormat(QImage::Format_RGBA8888);
    long both = 0;
    long either = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint inCut = QPoint(x, y) - origin;
            // The bounds are tested first, so no pixel outside the cut-out is read. Byte 3 of an
            // RGBA8888 pixel is its alpha, and 128 or more counts as kept.
            const bool cut = alpha.rect().contains(inCut) && alpha.constScanLine(inCut.y())[4 * inCut.x() + 3] >= 128;
            const bool truth = mask.constScanLine(y)[x] != 0;
            both += cut && truth;
            either += cut || truth;
        }
    // 90 pixels in both and 120 in either give 0.75; when both are empty the result is 0, not a
    // division by zero.
    return either ? double(both) / double(either) : 0.0;
}

} // namespace kivano::test
