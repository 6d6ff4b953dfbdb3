/*
 * Posts through the one process-wide center and checks that observers are chosen by name, called
 * on the GUI thread and dropped with their context object. A post from the GUI thread is delivered
 * before post returns, while one from a worker needs the event loop to run. Since the center is
 * shared, the local contexts are what keep one test's observers out of the next.
 */
#include "platform/notifications/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using kivano::Notification;
using kivano::NotificationCenter;

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfo)
{
    QObject context, sender;
    QList<Notification> received;
    NotificationCenter::defaultCenter().observe(kivano::Notifications::storeItemDidUpdate, &context,
                                                [&](const Notification& n) { received.append(n); });
    // Another name goes first: if names were not compared, two notifications would arrive.
    NotificationCenter::defaultCenter().post(kivano::Notifications::storeDidChange, &sender);
    NotificationCenter::defaultCenter().post(kivano::Notifications::storeItemDidUpdate, &sender, {{"id", 7}});
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].object, &sender);
    EXPECT_EQ(received[0].userInfo.value("id").toInt(), 7);
}

TEST(NotificationCenter, PostFromWorkerArrivesOnGuiThread)
{
    QObject context;
    QThread* deliveredOn = nullptr;
    NotificationCenter::defaultCenter().observe(kivano::Notifications::recordingStateDidChange, &context,
                                                [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    QThread* worker = QThread::create(
        [] { NotificationCenter::defaultCenter().post(kivano::Notifications::recordingStateDidChange); });
    worker->start();
    worker->wait();
    delete worker;
    QElapsedTimer timer;
    timer.start();
    // Waiting for the worker runs no events, so the delivery may still be queued here. The
    // two-second limit turns a lost one into a failure instead of a hang.
    while (!deliveredOn && timer.elapsed() < 2000)
        QCoreApplication::processEvents();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, ObserverEndsWithItsContext)
{
    int calls = 0;
    {
        QObject context;
        NotificationCenter::defaultCenter().observe(kivano::Notifications::settingsDidChange, &context,
                                                    [&](const Notification&) { ++calls; });
        NotificationCenter::defaultCenter().post(kivano::Notifications::settingsDidChange);
    }
    // The context is gone, so this post must leave the count at 1.
    NotificationCenter::defaultCenter().post(kivano::Notifications::settingsDidChange);
    EXPECT_EQ(calls, 1);
}
