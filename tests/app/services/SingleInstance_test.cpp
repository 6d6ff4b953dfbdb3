/*
 * Builds the two alerts that can stop a start and reads back their text, icon and buttons, without
 * putting a message box on screen.
 */
#include "app/services/SingleInstance.h"

#include <QMessageBox>
#include <gtest/gtest.h>

using namespace kivano;

TEST(SingleInstance, TheAlreadyRunningAlertNamesTheRunningCopyWhenItIsKnown)
{
    const auto known = SingleInstance::alreadyRunningAlert(QStringLiteral("Kivano Beta"), QStringLiteral("/opt/k/bin/kivano"));
    EXPECT_EQ(known->text(), QStringLiteral("Kivano Beta 이미 실행 중"));
    EXPECT_TRUE(known->informativeText().startsWith(QStringLiteral("같은 채널은 캡처 기록을 함께 쓰므로")));
    EXPECT_TRUE(known->informativeText().contains(QStringLiteral("실행 중인 Kivano Beta 앱을 쓰거나")));
    // Matching the end of the text pins the path as the last thing in the alert, set off by a
    // blank line.
    EXPECT_TRUE(known->informativeText().endsWith(QStringLiteral("다시 여세요.\n\n실행 중인 Kivano: /opt/k/bin/kivano")));
    EXPECT_EQ(known->standardButtons(), QMessageBox::Ok);

    // An empty path means the running copy's location is unknown. The text must then stop at its
    // last sentence, with no label left dangling.
    const auto gone = SingleInstance::alreadyRunningAlert(QStringLiteral("Kivano"), QString());
    EXPECT_TRUE(gone->informativeText().endsWith(QStringLiteral("다시 여세요."))) << "no path line";
}

TEST(SingleInstance, TheUnavailableAlertNamesTheProduct)
{
    const auto alert = SingleInstance::unavailableAlert(QStringLiteral("Kivano Dev"));
    EXPECT_EQ(alert->text(), QStringLiteral("Kivano Dev 시작 실패"));
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    EXPECT_EQ(alert->standardButtons(), QMessageBox::Ok);
}
