#include "platform/process/PerApplication.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

struct Wired {
    int collaborator;
};

} // namespace

// The object comes from the maker the process's entry gave, with what it was given, once for
// the running application however often it is asked for.
TEST(PerApplication, TheObjectIsMadeOnceByTheMakerTheEntryGave)
{
    int makes = 0;
    PerApplication::maker<Wired>() = [&makes] {
        ++makes;
        return new Wired{7};
    };
    Wired& first = PerApplication::object<Wired>();
    EXPECT_EQ(first.collaborator, 7);
    EXPECT_EQ(&PerApplication::object<Wired>(), &first);
    EXPECT_EQ(makes, 1);
}
