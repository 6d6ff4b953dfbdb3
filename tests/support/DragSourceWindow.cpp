/*
 * Starts the drag helper as a separate process and follows it through a report file in a temporary
 * directory, which goes when this object does.
 */
#include "support/DragSourceWindow.h"

#include "support/ImageFiles.h"
#include "support/XSession.h"

#include <algorithm>

namespace kivano::test {

DragSourceWindow::DragSourceWindow(const QString& mode, const QString& file, const QRect& frame)
    : frame_(frame)
{
    xSession().spawn({KIVANO_TEST_BINARY_DIR "/tests/helpers/drag-source/kivano-drag-source", report(), mode, file,
                      QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
                      QString::number(frame.height())});
}

QStringList DragSourceWindow::lines() const
{
    return QString::fromUtf8(readFile(report())).split('\n', Qt::SkipEmptyParts);
}

bool DragSourceWindow::waitFor(const QString& prefix) const
{
    // Matches by prefix, since some lines end in a value: "saved" finds "saved /tmp/a.png". The
    // whole report is read again at each check, for up to 10 seconds.
    return waitUntil([&] {
        const QStringList reported = lines();
        return std::any_of(reported.cbegin(), reported.cend(), [&](const QString& line) { return line.startsWith(prefix); });
    }, 10000);
}

} // namespace kivano::test
