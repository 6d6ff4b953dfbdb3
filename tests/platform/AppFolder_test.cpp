#include "platform/bundle/AppFolder.h"

#include <gtest/gtest.h>

namespace kivano {
namespace {

TEST(AppFolder, PlacementOfAFolderThatDoesNotLastIsTemporary)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray("/run/user/4242"));
    const struct {
        const char* folder;
        InstallPlacement placement;
    } cases[] = {
        {"/tmp/unpacked/Kivano", InstallPlacement::temporary},
        {"/var/tmp/Kivano", InstallPlacement::temporary},
        {"/run/user/4242/Kivano", InstallPlacement::temporary},
        {"/opt/Kivano", InstallPlacement::elsewhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppFolder::placement(QString::fromLatin1(c.folder)), c.placement) << c.folder;
    qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
} // namespace kivano
