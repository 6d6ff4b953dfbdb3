#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kivano::Expected;
using kivano::SystemError;
using kivano::unexpected;

namespace {

Expected<QString, SystemError> named(bool found)
{
    if (found)
        return QStringLiteral("shot.png");
    return unexpected(SystemError{ENOENT});
}

Expected<void, SystemError> done(int code)
{
    if (code == 0)
        return {};
    return unexpected(SystemError{code});
}

} // namespace

TEST(Expected, ValueOrFallsBackOnlyWithoutAValue)
{
    EXPECT_EQ(named(true).value_or(QString()), "shot.png");
    EXPECT_EQ(named(false).value_or(QStringLiteral("none")), "none");
}

TEST(Expected, NothingToHandBackStillCarriesItsError)
{
    const auto succeeded = done(0);
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(succeeded.has_value());

    const auto failed = done(EEXIST);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::errc::file_exists);
    EXPECT_FALSE(failed.error() == std::errc::no_such_file_or_directory);
}

TEST(SystemError, ReadsAsTheCLibraryDescribesTheNumber)
{
    EXPECT_EQ(named(false).error().text(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_NE(SystemError{EACCES}.text(), SystemError{ENOENT}.text());
}
