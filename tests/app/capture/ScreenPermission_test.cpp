/*
 * Points the process at a display that does not exist and checks that the permission check fails
 * after showing a one-button guide.
 */
#include "app/capture/ScreenPermission.h"
#include "platform/bundle/AppIdentity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kivano;

TEST(ScreenPermission, WithoutAnXDisplayTheGuideSaysWhatIsMissing)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999"); // nobody listens there
    QString title;
    QString text;
    // Queued beforehand because the guide blocks inside ensure(); the timer fires in the dialog's
    // own event loop, reads the texts and clicks the button that lets ensure() return.
    QTimer::singleShot(0, [&] {
        auto* guide = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(guide, nullptr);
        title = guide->text();
        text = guide->informativeText();
        ASSERT_EQ(guide->buttons().size(), 1);
        guide->buttons().first()->click();
    });
    EXPECT_FALSE(ScreenPermission::ensure());
    qputenv("DISPLAY", saved);
    EXPECT_EQ(title, QStringLiteral("화면을 캡처할 수 없습니다"));
    EXPECT_TRUE(text.contains(QStringLiteral("X11"))) << text.toStdString();
    EXPECT_EQ(text.count(AppIdentity::productName()), 2);
}
