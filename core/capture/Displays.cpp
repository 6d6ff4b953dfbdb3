/*
 * Numbers monitors by name and by position. placeUnder counts places in the list it is given, so
 * that list should come from inSharedOrder.
 */
#include "core/capture/Displays.h"

#include <algorithm>
#include <tuple>

namespace kivano {

quint32 MonitorInfo::displayNumber() const
{
    return Displays::displayNumber(name);
}

namespace Displays {

quint32 displayNumber(const QString& monitorName)
{
    quint32 hash = 0x811c9dc5u;
    for (const char byte : monitorName.toUtf8()) {
        // XOR comes before the multiplication, and the product wraps at 32 bits; an empty name
        // gives the start value 0x811c9dc5.
        hash ^= quint8(byte);
        hash *= 0x01000193u;
    }
    return hash;
}

QList<MonitorInfo> inSharedOrder(QList<MonitorInfo> monitors)
{
    std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        const QPoint pa = a.nativeGeometry.topLeft();
        const QPoint pb = b.nativeGeometry.topLeft();
        // `!primary` is false for the primary monitor and false sorts first, so a primary at x =
        // 1920 still precedes another monitor at x = 0.
        return std::make_tuple(!a.primary, pa.x(), pa.y(), a.name)
            < std::make_tuple(!b.primary, pb.x(), pb.y(), b.name);
    });
    return monitors;
}

std::optional<int> placeUnder(const QList<MonitorInfo>& ordered, QPoint point)
{
    if (ordered.size() < 2)
        return std::nullopt;
    for (qsizetype i = 0; i < ordered.size(); ++i)
        if (ordered[i].nativeGeometry.contains(point))
            return int(i + 1);
    return std::nullopt;
}

} // namespace Displays


} // namespace kivano
