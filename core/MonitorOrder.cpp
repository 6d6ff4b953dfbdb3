/*
 * Gives monitors a number derived from their name alone and a repeatable order.
 */
#include "core/MonitorOrder.h"

#include <algorithm>
#include <tuple>

namespace kivano::MonitorOrder {

quint32 displayNumber(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // char may be signed; without the cast a byte of 0x80 or more would be sign-extended and
        // alter the upper bits of the hash.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

QList<MonitorInfo> sorted(QList<MonitorInfo> monitors)
{
    std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        // The flag is negated because false sorts before true.
        return std::make_tuple(!a.primary, a.geometry.x(), a.geometry.y(), a.name)
            < std::make_tuple(!b.primary, b.geometry.x(), b.geometry.y(), b.name);
    });
    return monitors;
}

} // namespace kivano::MonitorOrder
