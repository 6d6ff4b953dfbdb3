#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

namespace kivano {

// Still images of the X screen through a connection of its own, so a grab never waits behind
// the GUI thread's events and its replies never mix with Qt's. Shared memory where the server
// offers it (the segment is private to the user and removed as soon as both sides hold it),
// plain image requests otherwise. Use one grabber from one thread at a time.
class ScreenGrabber {
public:
    struct Grab {
        QImage image;  // Format_RGB32, native pixels; null on failure
        QString error; // the reason, for the user, when the image is null
    };

    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    bool isConnected() const;

    // A rectangle of the root window in native pixels. The pointer is never in it.
    Grab grab(const QRect& native);
    // The same for a frame of a movie: the fourth byte stays as the server keeps it, as the
    // conversion to video reads the words as BGR0. Painting over it with QPainter's default
    // (source-over) mode reads only the colours.
    Grab grabFrame(const QRect& native);
    // The whole of a pixmap of the screen's depth, such as a frozen copy of the screen.
    Grab grabPixmap(quint32 pixmap, const QSize& size);
    // Readies shared memory for `count` grabs of the rectangle alive at once, so that none of
    // them pays for fresh pages: a stream's first frames then cost what later ones do.
    void prepare(const QRect& native, int count);
    // Draws the pointer's current image where it is, onto an image of the root rectangle that
    // starts at `origin`.
    void drawCursor(QImage& image, QPoint origin);

    // The pointer's image (premultiplied ARGB), its hot spot and where the pointer was when it
    // was read; a null sprite without XFixes.
    struct Cursor {
        QImage sprite;
        QPoint hotSpot;
        QPoint position;
    };
    Cursor cursor();
    // Draws `cursor` with its hot spot at the root position `at`, onto an image of the root
    // rectangle that starts at `origin`.
    static void drawCursor(QImage& image, QPoint origin, const Cursor& cursor, QPoint at);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivano
