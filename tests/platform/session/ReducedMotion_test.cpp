/*
 * Serves the animation setting from a settings portal on a private bus and checks that
 * ReducedMotion picks it up asynchronously, then follows its change signals. The sense is
 * inverted: animations off on the desktop means isOn() is true.
 */
#include "platform/session/ReducedMotion.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::waitUntil;

TEST(ReducedMotion, ReadsAndFollowsTheDesktopsAnimationSetting)
{
    test::PrivateBus bus;
    test::SettingsPortal portal(bus.connect("portal"), false);
    ReducedMotion motion(bus.connect("program"));
    EXPECT_FALSE(motion.isOn()) << "unknown until the portal answers";
    ASSERT_TRUE(waitUntil([&] { return motion.isOn(); })) << "animations are off on the desktop";

    QSignalSpy changes(&motion, &ReducedMotion::changed);
    portal.setAnimations(true);
    ASSERT_TRUE(waitUntil([&] { return !motion.isOn(); }));
    EXPECT_EQ(changes.count(), 1);
    // Neither signal may count: the first names another key, the second carries a string where a
    // bool belongs. The final count of 2 covers just the two real switches.
    emit portal.SettingChanged("org.gnome.desktop.interface", "cursor-size", QDBusVariant(false));
    emit portal.SettingChanged("org.gnome.desktop.interface", "enable-animations", QDBusVariant(QString("no")));
    portal.setAnimations(false);
    ASSERT_TRUE(waitUntil([&] { return motion.isOn(); })) << "other keys and odd values changed nothing";
    EXPECT_EQ(changes.count(), 2);
}
