#include "support/Pointer.h"

#include "support/XSession.h"

#include <QProcess>
#include <QStringList>

namespace kivano::test {

namespace {

QStringList at(QPoint point)
{
    return {QString::number(point.x()), QString::number(point.y())};
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

void movePointer(QPoint to)
{
    xdotool(QStringList{"mousemove"} + at(to));
}

bool dragWithPointer(QPoint from, QPoint to)
{
    return xdotool(QStringList{"mousemove"} + at(from) + QStringList{"mousedown", "1", "mousemove"}
                   + at(from + QPoint(20, 5)) + QStringList{"sleep", "0.2", "mousemove"} + at(to)
                   + QStringList{"sleep", "0.2", "mousemove"} + at(to + QPoint(5, 2))
                   + QStringList{"sleep", "0.2", "mouseup", "1"});
}

} // namespace kivano::test
