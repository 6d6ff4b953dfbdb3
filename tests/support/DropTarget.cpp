/*
 * Starts the drop helper as a separate process and follows it by reading its report file again on
 * each call.
 */
#include "support/DropTarget.h"

#include "support/ImageFiles.h"
#include "support/XSession.h"

namespace kivano::test {

DropTarget::DropTarget(const QRect& frame)
    : frame_(frame)
{
    xSession().spawn({KIVANO_TEST_BINARY_DIR "/tests/helpers/drop-target/kivano-drop-target", report(),
                      QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
                      QString::number(frame.height())});
}

QStringList DropTarget::lines() const
{
    return QString::fromUtf8(readFile(report())).split('\n', Qt::SkipEmptyParts);
}

bool DropTarget::waitFor(const QString& line) const
{
    // The whole line must match: "action 1" finds neither "actions 1" nor "action 12".
    return waitUntil([&] { return lines().contains(line); }, 10000);
}

} // namespace kivano::test
