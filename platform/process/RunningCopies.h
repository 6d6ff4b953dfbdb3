#pragma once

#include <QList>
#include <QString>

namespace kivano::RunningCopies {

// A pidfd: it names one process for good, so a signal sent through it never reaches another
// process that later takes the same id. Closed with the object.
class Handle {
public:
    // Invalid when no process has the id.
    explicit Handle(int pid);
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool isValid() const { return pidfd_ >= 0; }
    int pid() const { return pid_; }
    bool hasExited() const;
    // Whether the process it names belongs to this user and runs a program file inside `folder`
    // (a canonical path). What /proc says of the id counts only when the process still runs
    // after the reading: then the id was not handed to another process meanwhile.
    bool isCopyIn(const QString& folder) const;
    void signal(int signal) const;

private:
    int pid_;
    int pidfd_;
};

// The processes of this user, other than this one, whose program file lies inside `folder`.
QList<int> inFolder(const QString& folder);

// Asks the processes of `inFolder` to end with SIGTERM, waits up to `termMs` while the event loop
// keeps running, then ends the rest by force and waits up to `killMs` more. True when none is left.
bool quit(const QString& folder, int termMs = 5000, int killMs = 2000);

} // namespace kivano::RunningCopies
