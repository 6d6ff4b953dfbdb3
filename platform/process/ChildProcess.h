#pragma once

class QProcess;

namespace kivano::ChildProcess {

// Ties the program that `process` starts next to this one: it is sent SIGTERM when this process
// ends, however it ends, and one whose parent is gone before the tie holds exits at once.
void tieToParent(QProcess& process);

} // namespace kivano::ChildProcess
