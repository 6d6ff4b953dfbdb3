#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace kivano::test {

// What the process writes to its standard error (file descriptor 2) while `work` runs.
QByteArray stderrOf(const std::function<void()>& work);

// Collects every Qt log message while it lives, in place of the installed handler; messages may
// come from any thread.
class LoggedLines {
public:
    LoggedLines();
    ~LoggedLines();
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    QStringList lines() const;

private:
    QStringList lines_;
    QtMessageHandler previous_;
};

} // namespace kivano::test
