/*
 * Checks that a queue runs its blocks in order on one thread of its own, named after its label,
 * and finishes them before its destructor returns.
 */
#include "platform/dispatch/SerialQueue.h"

#include <QMutex>
#include <QSet>
#include <gtest/gtest.h>

TEST(SerialQueue, RunsBlocksInOrderOnOneNamedThreadAndDrainsOnDestruction)
{
    QList<int> order;
    QSet<QThread*> threads;
    QMutex mutex;
    QString threadName;
    {
        kivano::SerialQueue queue("kivano.test");
        EXPECT_EQ(queue.label(), "kivano.test");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                QMutexLocker lock(&mutex);
                order.append(i);
                threads.insert(QThread::currentThread());
            });
        }
        queue.sync([&] { threadName = QThread::currentThread()->objectName(); });
        // The sleep keeps this block unfinished when the scope closes; a destructor that did not
        // wait would leave 50 entries, not 51.
        queue.async([&] {
            QThread::msleep(20);
            QMutexLocker lock(&mutex);
            order.append(50);
        });
    }
    ASSERT_EQ(order.size(), 51);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
    EXPECT_EQ(threadName, "kivano.test");
}
