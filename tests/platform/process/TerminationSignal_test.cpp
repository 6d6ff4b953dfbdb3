#include "platform/process/TerminationSignal.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>

using kivano::TerminationSignal;

TEST(TerminationSignal, BlockedSignalArrivesAsAnEvent)
{
    TerminationSignal::blockInThisThread();
    TerminationSignal signal;
    ASSERT_TRUE(signal.isValid());
    QSignalSpy spy(&signal, &TerminationSignal::received);
    // Aimed at this thread, so no other thread of the test process can take the default action.
    pthread_kill(pthread_self(), SIGTERM);
    EXPECT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 1);
}
