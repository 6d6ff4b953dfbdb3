#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace kivano {

// SIGTERM read as an event on the GUI thread. The signal must be blocked in main before any
// thread starts (every thread inherits the mask), so the kernel queues it for the signalfd
// instead of ending the process. Child processes inherit the blocked mask too: a program we start
// that must stop on SIGTERM needs it unblocked in the child.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    static void blockInThisThread();
    // Lets SIGTERM end the process again while this thread alone runs work that may never finish.
    static void unblockInThisThread();
    // Whether a blocked SIGTERM waits to be read: for work that runs outside the event loop.
    static bool isPending();

    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;
    bool isValid() const { return fd_ >= 0; }

signals:
    void received();

private:
    void read();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kivano
