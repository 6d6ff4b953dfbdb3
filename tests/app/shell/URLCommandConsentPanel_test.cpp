/*
 * Exercises the panel that asks whether a URL command may run: its texts and position, its answer,
 * its timeout and how it avoids a region being recorded. The fixture's ask() opens it and stores
 * what the callback reports, with a count that shows whether an answer came and that it came once.
 * Only one panel can be open, reachable through current(), so a test has to get an answer out of
 * one panel before it can ask again.
 */
#include "app/recording/RecordingController.h"
#include "app/shell/URLCommandConsentPanel.h"
#include "app/widgets/PillButton.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

struct Answer {
    int count = 0;
    bool allow = false;
    bool remember = false;
};

struct ConsentPanelTest : ::testing::Test {
    Answer answer;

    // Returns false when a panel is already open; the callback of the refused question is then not
    // called.
    bool ask(const char* command = "add", const QUrl& url = QUrl("kivano://add?path=/a.png"))
    {
        return URLCommandConsentPanel::ask(command, url, [this](bool allow, bool remember) {
            ++answer.count;
            answer.allow = allow;
            answer.remember = remember;
        });
    }
    // The callback writes into this fixture, so an open panel has to answer while the answer
    // member still exists, which it does in the destructor's body.
    ~ConsentPanelTest() override
    {
        // A panel a test left open answers no to leave the next test a clean slate.
        if (URLCommandConsentPanel* panel = URLCommandConsentPanel::current())
            QTest::mouseClick(panel->denyButton(), Qt::LeftButton);
        // No event loop runs between tests, so pending deleteLater() requests are delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(ConsentPanelTest, ShowsTheCommandAndTheURLNearTheTopOfTheScreen)
{
    ASSERT_TRUE(ask("annotate", QUrl("kivano://annotate?path=/tmp/a b.png")));
    URLCommandConsentPanel* panel = URLCommandConsentPanel::current();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), 400);
    ASSERT_EQ(panel->labels().size(), 4);
    EXPECT_EQ(panel->labels().at(1)->text(), LoginItemPanel::labelText("파일을 편집기로 열기"));
    // The space in the path is shown in its encoded form, %20.
    EXPECT_EQ(panel->labels().at(2)->text(), "kivano://annotate?path=/tmp/a%20b.png");
    EXPECT_EQ(panel->labels().at(3)->text().count('\n'), 1) << "each sentence on its own line";
    EXPECT_EQ(panel->accessibleName(), "다른 앱이 Kivano에 명령을 보냈습니다") << "read out without the word joiners";
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::BypassWindowManagerHint));

    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->y(), visible.top() + 18);
    // Equal gaps left and right. QRect::right() is the last column inside, hence the + 1: in an
    // area 1920 wide starting at 0, the panel of 400 sits at x 760 and leaves 1920 − 1160 = 760 on
    // the right.
    EXPECT_EQ(panel->x() - visible.x(), visible.right() + 1 - (panel->x() + panel->width()));
    // Both buttons share one width, at least 84, "거부" to the left of "허용".
    EXPECT_EQ(panel->denyButton()->width(), panel->allowButton()->width());
    EXPECT_GE(panel->allowButton()->width(), 84);
    EXPECT_LT(panel->denyButton()->x(), panel->allowButton()->x());
    EXPECT_FALSE(panel->denyButton()->isPrimary());
    EXPECT_TRUE(panel->allowButton()->isPrimary());
}

TEST_F(ConsentPanelTest, OnlyOnePanelAtATimeAndItsTimerKeepsRunning)
{
    ASSERT_TRUE(ask());
    URLCommandConsentPanel* panel = URLCommandConsentPanel::current();
    const int remaining = panel->timer().remainingTime();
    EXPECT_GT(remaining, 59000);
    EXPECT_FALSE(ask("capture-fullscreen"));
    EXPECT_EQ(URLCommandConsentPanel::current(), panel);
    EXPECT_TRUE(panel->timer().isActive());
    // The time left may only shrink; it can also be equal when both readings fall within the same
    // millisecond.
    EXPECT_LE(panel->timer().remainingTime(), remaining);
    EXPECT_EQ(answer.count, 0);
}

TEST_F(ConsentPanelTest, ButtonsAnswerOnceAndRememberOnlyAnAllow)
{
    // The last row is the special one: the box is ticked but the answer is no, and remember still
    // comes back false.
    const struct {
        bool tick;
        bool allow;
        bool remember;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        answer = {};
        ASSERT_TRUE(ask());
        URLCommandConsentPanel* panel = URLCommandConsentPanel::current();
        if (c.tick)
            QTest::mouseClick(panel->rememberBox(), Qt::LeftButton);
        EXPECT_EQ(panel->rememberBox()->isChecked(), c.tick);
        PillButton* button = c.allow ? panel->allowButton() : panel->denyButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(answer.count, 1);
        EXPECT_EQ(answer.allow, c.allow);
        EXPECT_EQ(answer.remember, c.remember);
        EXPECT_EQ(URLCommandConsentPanel::current(), nullptr);
        // The closed panel is no longer current(), but the object lives until the deferred deletes
        // are sent at the end of this pass, so the pointer may still be used up to there.
        EXPECT_FALSE(panel->isVisible());
        // A second click on the closed panel does nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(answer.count, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ConsentPanelTest, NoAnswerInTimeIsADenialEvenWithTheBoxTicked)
{
    ASSERT_TRUE(ask());
    URLCommandConsentPanel* panel = URLCommandConsentPanel::current();
    EXPECT_EQ(panel->timer().interval(), 60 * 1000);
    QTest::mouseClick(panel->rememberBox(), Qt::LeftButton);
    // The real interval of 60 s is checked first, then cut to 10 ms so the test need not sit
    // through it. The 10 s limit on the wait only leaves room for a slow machine.
    panel->timer().setInterval(10);
    panel->timer().start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.count == 1; }, 10000));
    EXPECT_FALSE(answer.allow);
    EXPECT_FALSE(answer.remember);
    EXPECT_EQ(URLCommandConsentPanel::current(), nullptr);
    // A new question may follow.
    EXPECT_TRUE(ask());
}

TEST_F(ConsentPanelTest, LongURLsAreCutAndUnknownCommandsShowTheirName)
{
    // The encoded URL has 19 + 300 + 4 = 323 characters, so the cut at 200 falls among the letters
    // of the file name.
    const QUrl longURL("kivano://add?path=/" + QString(300, 'a') + ".png");
    EXPECT_EQ(URLCommandConsentPanel::urlText(longURL).size(), 200);
    EXPECT_TRUE(longURL.toString(QUrl::FullyEncoded).startsWith(URLCommandConsentPanel::urlText(longURL)));
    // Encoded first: a non-ASCII character never splits.
    const QUrl korean("kivano://add?path=/" + QString(100, QChar(0xD55C)));
    // Each of the 100 characters takes nine once encoded, so 19 + 900 = 919 characters are cut to
    // 200. The limit counts encoded characters, not the ones typed.
    EXPECT_EQ(URLCommandConsentPanel::urlText(korean).size(), 200);
    EXPECT_TRUE(URLCommandConsentPanel::urlText(korean).contains("%ED%95%9C"));

    EXPECT_EQ(URLCommandConsentPanel::title("record-screen"), "화면 녹화");
    EXPECT_EQ(URLCommandConsentPanel::title("capture-area"), "capture-area");
}

TEST_F(ConsentPanelTest, StaysOutOfARegionAboutToBeRecorded)
{
    QScreen* qscreen = QGuiApplication::primaryScreen();
    Screen screen;
    screen.qscreen = qscreen;
    // The origin is taken over as it is and only the size is turned into device pixels: 1280×720
    // at a ratio of 1.5 gives 1920×1080.
    screen.nativeGeometry = QRect(qscreen->geometry().topLeft(), qscreen->size() * qscreen->devicePixelRatio());
    screen.scale = qscreen->devicePixelRatio();
    const QSizeF size = screen.size();
    // A band over the top of the screen, where the panel would go.
    RecordingController& recording = RecordingController::shared();
    // The region's y counts upwards from the bottom edge, so the top band starts at height − 300:
    // on a screen 1080 high it covers 780 to 1080.
    recording.prepare(screen, QRectF(0, size.height() - 300, size.width(), 300), std::nullopt);
    ASSERT_EQ(recording.phase(), RecordingController::Phase::preparing);
    ASSERT_TRUE(ask());
    EXPECT_EQ(URLCommandConsentPanel::current()->y(), qscreen->availableGeometry().top() + 18)
        << "only a recording moves the panel";
    QTest::mouseClick(URLCommandConsentPanel::current()->denyButton(), Qt::LeftButton);

    // From the countdown on the region counts as recorded. The click above closed the first panel,
    // without which the next ask() would be refused.
    recording.setPhase(RecordingController::Phase::countdown);
    ASSERT_TRUE(ask());
    const QRect band = *recording.recordedRegion();
    const QRect frame = URLCommandConsentPanel::current()->geometry();
    EXPECT_FALSE(frame.intersects(band));
    // bottom() is the last row inside the band, so + 1 is the first free row and 18 the same
    // margin as at the top of the screen. A band over rows 0 to 299 puts the panel at 318.
    EXPECT_EQ(frame.top(), band.bottom() + 1 + 18);
    EXPECT_EQ(frame.center().x(), qscreen->availableGeometry().center().x());
    // The controller is shared by the whole process, so the region has to be given up before
    // another test opens a panel.
    recording.cancel();
    EXPECT_FALSE(recording.recordedRegion());
}
