#pragma once

#include <QStringList>
#include <optional>

class QProcess;

namespace kivano::ChildProcess {

// Ties the program that `process` starts next to this one: it is sent SIGTERM when this process
// ends, however it ends, and one whose parent is gone before the tie holds exits at once.
void tieToParent(QProcess& process);

// Starts `program` on its own, to outlive this process, with its output sent nowhere: whatever
// reads this process's output may stop reading when it ends, and the program's next line would
// then end it. Returns why it could not be started.
std::optional<QString> startOutliving(const QString& program, const QStringList& arguments);

} // namespace kivano::ChildProcess
