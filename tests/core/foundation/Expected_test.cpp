#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"

#include <QString>
#include <cerrno>
#include <clocale>
#include <string>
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

// What a user reads for a failed call: the C library's words for the number the call left,
// whatever the thread's errno is by the time the text is read. In the C library's own language,
// whatever the machine's.
TEST(SystemError, ReadsAsTheCLibraryDescribesTheNumber)
{
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    std::setlocale(LC_MESSAGES, "C");
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {EEXIST, "File exists"},
    };
    for (const auto& c : cases) {
        errno = EINTR;
        EXPECT_EQ(SystemError{c.code}.text().toStdString(), c.text) << c.code;
    }
    EXPECT_EQ(named(false).error().text().toStdString(), "No such file or directory");
    std::setlocale(LC_MESSAGES, messages.c_str());
}
