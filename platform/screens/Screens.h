#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSizeF>
#include <optional>

namespace kivano {

// One display of the screen list: its Qt screen, its monitor's name and display number, its
// rectangle in native root pixels and its pixel scale (Qt's device pixel ratio).
struct Screen {
    QPointer<QScreen> qscreen;
    QString name;
    quint32 displayNumber = 0;
    QRect nativeGeometry;
    double scale = 1;

    // The size in points: what the screen's own coordinates run over.
    QSizeF size() const { return QSizeF(nativeGeometry.size()) / scale; }
    // A native root pixel as a point of this screen, from its lower-left corner.
    QPointF pointFromNative(QPoint native) const;
    // A rectangle in points from this screen's lower-left corner, in Qt's global coordinates
    // (where widgets are placed: upper-left origin).
    QRectF toGlobal(const QRectF& rect) const;
};

namespace Screens {

// The screens in the shared monitor order: every monitor that Qt shows as a screen.
QList<Screen> list();
std::optional<Screen> withNumber(quint32 displayNumber);
// The first screen holding the native point.
std::optional<Screen> at(QPoint native);
// The screen under the pointer; else the primary screen; else the first; none without screens.
std::optional<Screen> underMouse();

// Whether screen contents can be read: an X display is reachable and a one-pixel grab of its
// root window succeeds.
bool canCapture();

} // namespace Screens

} // namespace kivano
