/*
 * Runs blocks on the event loop of one owned thread by posting them to a worker object that lives
 * there; the loop's event queue gives the order.
 */
#include "platform/dispatch/SerialQueue.h"

#include <QMetaObject>

namespace kivano {

SerialQueue::SerialQueue(const QString& label) : label_(label), worker_(new QObject)
{
    thread_.setObjectName(label);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

SerialQueue::~SerialQueue()
{
    // Queued behind every block already submitted, so those still run.
    QThread* thread = &thread_;
    QMetaObject::invokeMethod(worker_, [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void SerialQueue::async(std::function<void()> block)
{
    QMetaObject::invokeMethod(worker_, std::move(block), Qt::QueuedConnection);
}

void SerialQueue::sync(const std::function<void()>& block)
{
    // A blocking call into the current thread would deadlock, so a nested sync() runs its block at
    // once, ahead of blocks already waiting.
    if (isCurrent()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(worker_, block, Qt::BlockingQueuedConnection);
}

} // namespace kivano
