#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace kivano {

// One monitor as the X server lists it: name, rectangle in native root pixels, primary flag.
struct MonitorInfo {
    QString name;
    QRect geometry;
    bool primary = false;

    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

namespace MonitorOrder {

// The display number of a monitor: FNV-1a (32 bit) over the UTF-8 bytes of its name, so it
// stays the same across launches and layout changes.
quint32 displayNumber(const QString& name);

// The one order of monitors used everywhere (the program and its tools): the primary monitor
// first when there is one, then by x, y and name.
QList<MonitorInfo> sorted(QList<MonitorInfo> monitors);

} // namespace MonitorOrder

} // namespace kivano
