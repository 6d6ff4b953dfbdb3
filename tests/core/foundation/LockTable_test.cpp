/*
 * Checks the search for the process that holds a flock on one file, in text laid out like Linux's
 * /proc/locks. A line counts when its lock type, device and inode all match and it is no waiter.
 */
#include "core/foundation/LockTable.h"

#include <gtest/gtest.h>

using kivano::LockTable::flockHolder;

TEST(LockTable, FindsTheFlockHolderOfOneFile)
{
    const QByteArray locks = "1: POSIX  ADVISORY  WRITE 700 08:01:1234567 0 EOF\n"
                             "2: FLOCK  ADVISORY  WRITE 811 fd:00:1234567 0 EOF\n"
                             "3: FLOCK  ADVISORY  WRITE 912 08:01:1234567 0 EOF\n"
                             "3: -> FLOCK  ADVISORY  WRITE 913 08:01:1234567 0 EOF\n"
                             "4: OFDLCK ADVISORY  READ  -1 08:01:99 0 EOF\n";
    EXPECT_EQ(flockHolder(locks, 0x08, 0x01, 1234567), 912) << "POSIX locks and other devices do not count";
    EXPECT_EQ(flockHolder(locks, 0xfd, 0x00, 1234567), 811) << "device numbers are hexadecimal";
    // The inode is compared whole: 123456 is only the beginning of 1234567.
    EXPECT_FALSE(flockHolder(locks, 0x08, 0x01, 123456));
    // Inode 99 is locked, but by an OFDLCK entry.
    EXPECT_FALSE(flockHolder(locks, 0x08, 0x01, 99));
}

TEST(LockTable, WaitersAndMalformedLinesHoldNothing)
{
    EXPECT_FALSE(flockHolder("1: -> FLOCK  ADVISORY  WRITE 913 08:01:77 0 EOF\n", 8, 1, 77));
    EXPECT_FALSE(flockHolder("1: FLOCK  ADVISORY  WRITE x 08:01:77 0 EOF\n", 8, 1, 77));
    // Without an inode the device alone is no match.
    EXPECT_FALSE(flockHolder("1: FLOCK  ADVISORY  WRITE 5 08:01 0 EOF\n", 8, 1, 77));
    EXPECT_FALSE(flockHolder("1: FLOCK\n\n", 8, 1, 77));
    EXPECT_FALSE(flockHolder("", 8, 1, 77));
}
