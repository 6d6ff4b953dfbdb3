/*
 * Checks how single fields are picked out of os-release text, with and without quotes.
 */
#include "platform/bundle/OsRelease.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(OsRelease, ReadsPlainAndQuotedFields)
{
    // PRETTY_VERSION_ID ends in the name looked up and comes first, so a plain substring search
    // would return 99 instead of 12.
    const QByteArray text = "NAME=\"Debian GNU/Linux\"\n"
                            "PRETTY_VERSION_ID=\"99\"\n"
                            "VERSION_ID=\"12\"\n"
                            "ID=debian\n"
                            "BUILD_ID='rolling'\n";
    EXPECT_EQ(OsRelease::field(text, "VERSION_ID"), "12");
    EXPECT_EQ(OsRelease::field(text, "ID"), "debian");
    EXPECT_EQ(OsRelease::field(text, "BUILD_ID"), "rolling");
    EXPECT_FALSE(OsRelease::field("ID=debian\nVERSION_CODENAME=trixie\n", "VERSION_ID"));
}
