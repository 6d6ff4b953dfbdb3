#pragma once

#include <QString>
#include <QThread>
#include <functional>

namespace kivano {

// A serial queue named by its label: blocks run one after another, in order, on one thread.
// The destructor runs what is queued, then stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it.
    void sync(const std::function<void()>& block);
    bool isCurrent() const { return QThread::currentThread() == &thread_; }

private:
    QString label_;
    QThread thread_;
    QObject* worker_;
};

} // namespace kivano
