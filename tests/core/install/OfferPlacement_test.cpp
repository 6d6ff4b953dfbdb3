/*
 * Checks the top left corner chosen for a small panel: centred below or above a tray icon and kept
 * inside its screen, or at the top right of the main screen when no usable icon is given. Without
 * any screen there is no position.
 */
#include "core/install/OfferPlacement.h"

#include <gtest/gtest.h>

using namespace kivano;
using OfferPlacement::Screen;

namespace {

// Two screens side by side, each with a 30-point top panel.
const QList<Screen> kScreens = {
    {QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)},
    {QRect(1920, 0, 1920, 1080), QRect(1920, 30, 1920, 1050)},
};
const QSize kPanel(360, 150);

} // namespace

TEST(OfferPlacement, HangsFromTheTrayIcon)
{
    // The centre is the left edge plus half the width: 1000 + 11 = 1011, where QRect::center()
    // would give 1010. The top is 6 below the lower of the icon's end and the panel's edge, so an
    // icon ending at 26 gives 30 + 6.
    const struct {
        const char* name;
        std::optional<QRect> anchor;
        std::optional<QPoint> origin;
    } cases[] = {
        {"under the icon, centred", QRect(1000, 4, 22, 22), QPoint(1011 - 180, 30 + 6)},
        {"near the right edge: 8 inside", QRect(1900, 4, 20, 22), QPoint(1920 - 360 - 8, 36)},
        {"near the left edge: 8 inside", QRect(2, 4, 20, 22), QPoint(8, 36)},
        {"on the second screen", QRect(3000, 4, 22, 22), QPoint(3011 - 180, 36)},
        {"icon below the panel's edge", QRect(1000, 40, 22, 22), QPoint(831, 62 + 6)},
        {"bottom panel: above the icon", QRect(1000, 1050, 22, 22), QPoint(831, 1050 - 6 - 150)},
        {"no anchor: top right of the main screen", std::nullopt, QPoint(1920 - 360 - 12, 30 + 8)},
        {"anchor on no screen", QRect(9000, 9000, 22, 22), QPoint(1920 - 360 - 12, 38)},
        {"empty anchor", QRect(), QPoint(1548, 38)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OfferPlacement::origin(c.anchor, kScreens, kScreens.first(), kPanel), c.origin) << c.name;
    EXPECT_EQ(OfferPlacement::origin(std::nullopt, {}, std::nullopt, kPanel), std::nullopt);
}

TEST(OfferPlacement, RightLimitWinsOnANarrowScreen)
{
    const QList<Screen> narrow = {{QRect(0, 0, 300, 600), QRect(0, 0, 300, 600)}};
    // Centring gives 110 - 180 = -70, the left limit would give 8, and the right limit, applied
    // last, gives -68.
    EXPECT_EQ(OfferPlacement::origin(QRect(100, 0, 20, 20), narrow, narrow.first(), kPanel), QPoint(300 - 360 - 8, 26));
}
