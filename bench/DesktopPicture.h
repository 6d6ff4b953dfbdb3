/*
 * Paints a synthetic desktop screenshot that benchmarks use as input. desktopPicture is the entry:
 * it lays down one of two wallpapers, then three overlapping windows, then a panel along the
 * bottom, all with one painter. The helpers in detail set the pen, brush and font they need and do
 * not restore them, so each step must set its own. Random generators have fixed seeds, and adding
 * or moving a draw changes everything drawn after it from the same generator. Text needs a running
 * Qt GUI application for its fonts.
 */
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSize>
#include <algorithm>
#include <iterator>

namespace kivano::bench {

namespace detail {

inline void paintWallpaper(QPainter& p, QSize size)
{
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(38, 70, 120));
    sky.setColorAt(0.55, QColor(120, 90, 160));
    sky.setColorAt(1, QColor(240, 150, 110));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    QRandomGenerator random(7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        // Radii run from 150 to 649 pixels and do not scale with the picture, so a smaller picture
        // is covered more densely.
        const double radius = 150 + random.bounded(500);
        QRadialGradient blob(centre, radius);
        blob.setColorAt(0, QColor::fromHsv(random.bounded(360), 120, 255, 90));
        // Fading to full transparency at the radius keeps the circle from showing an edge.
        blob.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(blob);
        p.drawEllipse(centre, radius, radius);
    }
}

// Smooth value noise with a little grain: a photograph's texture without its file.
inline QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    constexpr int grid = 9;
    // One random value in 0..1 for each of three channels at each of 9 x 9 grid points.
    double lattice[grid * grid * 3];
    for (double& v : lattice)
        v = random.generateDouble();
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // As x stays below the width, gx stays below 8. That keeps ix at 7 or less and ix + 1
            // inside the lattice. With a width of 800, x = 250 gives gx = 2.5: halfway between
            // columns 2 and 3.
            const double gx = double(x) / size.width() * (grid - 1);
            const double gy = double(y) / size.height() * (grid - 1);
            const int ix = int(gx), iy = int(gy);
            const double fx = gx - ix, fy = gy - iy;
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int i, int j) { return lattice[((j * grid) + i) * 3 + c]; };
                const double top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
                const double bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
                // Blends the four surrounding grid values by distance, then adds grain of 0 to 23.
                // The sum is at most 219 + 23 = 242. Each channel draws its own grain, which
                // leaves few equal neighbours for an encoder to exploit.
                channel[c] = std::clamp(int((top * (1 - fy) + bottom * fy) * 220) + int(random.bounded(24)), 0, 255);
            }
            row[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return image;
}

inline void paintWindow(QPainter& p, const QRect& frame, const QString& title, const QColor& body)
{
    p.setPen(QColor(0, 0, 0, 60));
    p.setBrush(body);
    p.drawRoundedRect(frame, 10, 10);
    p.setBrush(QColor(236, 236, 240));
    // The title bar is painted over the top 56 pixels of the body, with the same corner radius so
    // that the outlines meet.
    p.drawRoundedRect(QRect(frame.topLeft(), QSize(frame.width(), 56)), 10, 10);
    const QColor lights[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        // Centres sit at 28, 58 and 88 pixels from the left edge and halfway down the title bar.
        p.drawEllipse(QPoint(frame.x() + 28 + i * 30, frame.y() + 28), 10, 10);
    }
    p.setPen(QColor(40, 40, 40));
    QFont font("DejaVu Sans");
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(frame.x(), frame.y(), frame.width(), 56), Qt::AlignCenter, title);
}

inline void paintText(QPainter& p, const QRect& area, const QFont& font, const QColor& colour, int seed)
{
    static const char* words[] = {"screen", "capture", "window", "stack", "card", "editor", "history", "the",
                                  "of", "a", "recording", "pixel", "monitor", "selection", "and", "to", "image"};
    QRandomGenerator random(seed);
    const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(colour);
    const int lineHeight = metrics.height() + 6;
    // Stops at the first line that would not end above the bottom of the area; an area too low for
    // one line gets no text.
    for (int y = area.top(); y + lineHeight < area.bottom(); y += lineHeight) {
        QString line;
        // Words are added until the line is at least the area's width less 200 pixels; that
        // reserve takes the overshoot of the last word. An area of 200 pixels or less keeps its
        // lines empty.
        while (metrics.horizontalAdvance(line) < area.width() - 200)
            line += QString::fromLatin1(words[random.bounded(int(std::size(words)))]) + ' ';
        p.drawText(area.left(), y + lineHeight, line);
    }
}

} // namespace detail

// What the desktop shows behind the windows: a flat wallpaper (a gradient with soft shapes) or
// a photograph's texture, in which a PNG encoder finds far fewer repeats.
enum class Wallpaper { flat, photo };

// A desktop-like picture: a wallpaper, a panel with icons, and windows holding text, a terminal
// and a photo-like image. Always the same pixels for the same size and wallpaper.
inline QImage desktopPicture(QSize size, Wallpaper wallpaper = Wallpaper::flat)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (wallpaper == Wallpaper::photo)
        p.drawImage(0, 0, detail::photo(size));
    else
        detail::paintWallpaper(p, size);

    // Positions are given for 3840 x 2160 and scaled to the size asked for: at 1920 x 1080 the
    // editor becomes 850 x 625 at (80, 70). Font sizes and inner margins stay in pixels.
    const double sx = size.width() / 3840.0, sy = size.height() / 2160.0;
    auto scaled = [&](int x, int y, int w, int h) {
        return QRect(int(x * sx), int(y * sy), int(w * sx), int(h * sy));
    };

    QFont body("DejaVu Sans");
    body.setPixelSize(26);
    const QRect editor = scaled(160, 140, 1700, 1250);
    detail::paintWindow(p, editor, "Notes", Qt::white);
    detail::paintText(p, editor.adjusted(40, 80, -40, -40), body, QColor(30, 30, 30), 1);

    const QRect terminal = scaled(1980, 220, 1650, 900);
    detail::paintWindow(p, terminal, "Terminal", QColor(30, 32, 40));
    QFont mono("DejaVu Sans Mono");
    mono.setPixelSize(24);
    detail::paintText(p, terminal.adjusted(30, 80, -30, -30), mono, QColor(170, 230, 160), 2);

    // Overlaps the lower parts of both other windows, so it has to be painted after them.
    const QRect gallery = scaled(1100, 1000, 2000, 980);
    detail::paintWindow(p, gallery, "Gallery", QColor(248, 248, 250));
    // Takes the left half of the window, less the margins: 960 x 840 at full size. The photo is
    // generated at exactly that size and drawn without scaling.
    const QRect picture = gallery.adjusted(40, 100, -gallery.width() / 2, -40);
    p.drawImage(picture, detail::photo(picture.size()));
    // The text column starts 40 pixels right of the photo and ends 40 short of the window's edge,
    // hence the 80.
    detail::paintText(p, QRect(picture.right() + 40, picture.top(), gallery.right() - picture.right() - 80,
                               picture.height()),
                      body, QColor(60, 60, 70), 3);

    const QRect panel(0, size.height() - int(80 * sy), size.width(), int(80 * sy));
    p.fillRect(panel, QColor(20, 20, 24, 220));
    QRandomGenerator random(5);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 160, 230));
        // At full size the 56 pixel icons have 12 pixels above and below them in the 80 pixel
        // panel.
        p.drawRoundedRect(QRect(panel.x() + 40 + i * int(90 * sx), panel.y() + 12, int(56 * sx), int(56 * sy)), 12, 12);
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

} // namespace kivano::bench
