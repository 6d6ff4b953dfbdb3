/*
 * Checks which update notice is shown as versions are found and sessions end. A notice is a kind
 * and a version, and an empty optional means there is none. The found version and the current
 * notice together decide the next one.
 */
#include "core/install/UpdateNotice.h"

#include <gtest/gtest.h>

using namespace kivano;

namespace {

using Kind = UpdateNotice::Kind;
using Notice = std::optional<UpdateNotice>;

const Notice none;
Notice available(const QString& v) { return UpdateNotice{Kind::available, v}; }
Notice ready(const QString& v) { return UpdateNotice{Kind::readyToInstall, v}; }

} // namespace

TEST(UpdateNotice, AVersionFoundOverTheCurrentNotice)
{
    struct Case {
        Notice current;
        QString found;
        Notice expected;
    };
    // Only a ready notice for exactly the found version keeps its kind. A found "1.3" turns ready
    // "1.2" back into available "1.3", since the finished download is of another version.
    const Case cases[] = {
        {none, "1.2", available("1.2")},
        {available("1.2"), "1.2", available("1.2")},
        {available("1.2"), "1.3", available("1.3")},
        // The download of the very version found stays ready to install.
        {ready("1.2"), "1.2", ready("1.2")},
        {ready("1.2"), "1.3", available("1.3")},
        // Versions compare as exact text.
        {ready("1.2"), "1.2.0", available("1.2.0")},
        {ready("1.2"), "1.2 ", available("1.2 ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Notice(UpdateNotice::shown(c.found, c.current)), c.expected) << c.found.toStdString();
}

TEST(UpdateNotice, OnlyAnUpdateReadyToInstallOutlivesTheSession)
{
    // An available notice is dropped when the session ends, and a ready one survives with its
    // version unchanged.
    EXPECT_EQ(UpdateNotice::afterSessionEnds(none), none);
    EXPECT_EQ(UpdateNotice::afterSessionEnds(available("2.0")), none);
    EXPECT_EQ(UpdateNotice::afterSessionEnds(ready("2.0")), ready("2.0"));
}

TEST(UpdateNotice, MenuTitleNamesTheVersion)
{
    EXPECT_EQ(available("2.1")->menuTitle(), "새 버전 2.1 설치…");
    EXPECT_EQ(ready("2.1")->menuTitle(), "2.1 설치 후 다시 실행");
}
