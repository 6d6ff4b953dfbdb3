#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace kivano {

// One monitor as the display server reports it: its name, its rectangle in native root pixels
// (upper-left origin) and whether it is the primary one.
struct MonitorInfo {
    QString name;
    QRect nativeGeometry;
    bool primary = false;

    quint32 displayNumber() const;
};

namespace Displays {

// A display's number: FNV-1a (32 bits) over the UTF-8 bytes of its monitor name, so it stays the
// same across restarts and reconnections.
quint32 displayNumber(const QString& monitorName);

// The one monitor order of the program: the primary first when there is one, then by x, y, name.
QList<MonitorInfo> inSharedOrder(QList<MonitorInfo> monitors);
// The 1-based place, among monitors in the shared order, of the first one holding `point`; none
// with fewer than two monitors or when no monitor holds it.
std::optional<int> placeUnder(const QList<MonitorInfo>& ordered, QPoint point);

} // namespace Displays

} // namespace kivano
