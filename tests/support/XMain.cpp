#include "support/XSession.h"

#include <gtest/gtest.h>

// Display tests: each test case starts its own X session through startXApplication(),
// which CTest makes safe by running every case in a process of its own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kivano::test::stopXApplication();
    return result;
}
