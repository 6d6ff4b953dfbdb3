/*
 * Schedules a telemetry notice with made-up services and checks when its panel appears, what it
 * offers and what a click reports. The fixture's flags answer the notice's questions about being
 * busy, an unseen screen and a visible toast. A test schedules the notice, changes the flags, then
 * calls update() or waits for the notice to look again, and reads the panel, the appearance count
 * and the recorded answers. The closing test needs no notice and looks up the English of each
 * text.
 */
#include "app/install/TelemetryNotice.h"
#include "app/services/LocalizationTable.h"
#include "app/widgets/LoginItemPanel.h"
#include "app/widgets/PillButton.h"

#include "support/SessionServices.h"
#include "support/XSession.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::LockedScreen;
using kivano::test::waitUntil;

namespace {

// The services capture this fixture and read its flags at each call, so a changed flag counts from
// the notice's next look without building it again. The notice is declared last and so destroyed
// first, while the members its callbacks write to still exist.
struct NoticeFixture : ::testing::Test {
    bool busy = false;
    bool unseen = false;
    bool toast = false;
    int settingsOpened = 0;
    int appeared = 0;
    QList<TelemetryNoticeAnswer> answers;
    // The area starts away from the origin, so a panel placed from 0,0 instead of from the area
    // would fail the position checks.
    const QRect area{100, 40, 1800, 1000};
    std::unique_ptr<TelemetryNotice> notice;

    void SetUp() override { notice = std::make_unique<TelemetryNotice>(services()); }
    TelemetryNotice::Services services()
    {
        TelemetryNotice::Services s;
        s.isBusy = [this] { return busy; };
        s.isScreenUnseen = [this] { return unseen; };
        s.toastVisible = [this] { return toast; };
        s.screenArea = [this] { return area; };
        s.openGeneralSettings = [this] { ++settingsOpened; };
        return s;
    }
    void schedule(TelemetryMode mode)
    {
        notice->schedule(mode, [this] { ++appeared; }, [this](TelemetryNoticeAnswer a) { answers.append(a); });
    }
    bool showing() const { return notice->panel() && notice->panel()->isVisible(); }
    QAbstractButton* buttonTitled(const QString& title) const
    {
        // Needs a panel, so callers assert showing() first. The search takes in nested widgets,
        // and null means that no button has exactly this text.
        for (QAbstractButton* button : notice->panel()->findChildren<QAbstractButton*>()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(NoticeFixture, WaitsForASeenScreenAndNoToastThenShowsAtTheTopCentre)
{
    schedule(TelemetryMode::defaultOn);
    EXPECT_FALSE(notice->panel()); // the first look is at the first fire or update
    unseen = true;
    notice->update();
    EXPECT_FALSE(showing());
    unseen = false;
    toast = true;
    notice->update();
    EXPECT_FALSE(showing());
    toast = false;
    // The watcher looks again by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing(); }, 10'000));
    EXPECT_EQ(appeared, 1);
    const QRect frame = notice->panel()->geometry();
    EXPECT_EQ(frame.width(), TelemetryNotice::width);
    EXPECT_EQ(frame.center().x(), area.center().x());
    // The area's top is 40, so the panel's top edge belongs at 40 + 68 = 108.
    EXPECT_EQ(frame.top(), area.top() + 68);
    EXPECT_FALSE(notice->panel()->isActiveWindow());
    EXPECT_TRUE(notice->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(NoticeFixture, NotOnAScreenLockedBeforeTheFirstLook)
{
    LockedScreen locked;
    ASSERT_TRUE(locked.services.isConnected());
    // Starts from the fixture's services and replaces just the screen answers, so the lock is the
    // one thing holding the notice back.
    TelemetryNotice::Services s = services();
    s.isScreenUnseen = locked.isScreenUnseen();
    s.onScreenChange = locked.onScreenChange();
    notice = std::make_unique<TelemetryNotice>(s);

    schedule(TelemetryMode::defaultOn);
    notice->update();
    // Waiting for several looks keeps the next check from passing merely because nothing has
    // looked yet.
    ASSERT_TRUE(locked.waitForLooks(3));
    EXPECT_FALSE(showing());
    EXPECT_EQ(appeared, 0) << "nothing stored as shown";

    locked.services.saver.active = false;
    ASSERT_TRUE(waitUntil([&] { return showing(); }, 1000)) << "within a second of the screen saver going off";
    EXPECT_EQ(appeared, 1);
}

TEST_F(NoticeFixture, StepsAsideWhileBusyAndComesBackDespiteAToast)
{
    schedule(TelemetryMode::defaultOn);
    busy = true;
    notice->update();
    EXPECT_FALSE(showing());
    busy = false;
    notice->update();
    ASSERT_TRUE(showing());
    busy = true;
    notice->update();
    EXPECT_FALSE(showing());
    busy = false;
    // A toast and an unseen screen hold back the first appearance, but not a return after being
    // busy. The return is no new appearance either, so the count stays at 1.
    toast = true;
    unseen = true;
    notice->update();
    EXPECT_TRUE(showing());
    EXPECT_EQ(appeared, 1);
}

TEST_F(NoticeFixture, DetailsClosesReportsAndOpensTheSettings)
{
    schedule(TelemetryMode::defaultOn);
    notice->update();
    ASSERT_TRUE(showing());
    QAbstractButton* link = buttonTitled("자세히");
    ASSERT_TRUE(link);
    EXPECT_TRUE(qobject_cast<FirstClickLink*>(link)) << "the prompt panels' own link";
    EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(answers, QList<TelemetryNoticeAnswer>{TelemetryNoticeAnswer::details});
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_FALSE(notice->panel());
    EXPECT_FALSE(notice->isScheduled());

    // Once appeared, the notice does not come back in this run.
    schedule(TelemetryMode::defaultOn);
    notice->update();
    EXPECT_FALSE(notice->panel());
    EXPECT_EQ(appeared, 1);
}

TEST_F(NoticeFixture, OptInAsksWithTwoEqualButtons)
{
    schedule(TelemetryMode::optIn);
    notice->update();
    ASSERT_TRUE(showing());
    auto* dontSend = qobject_cast<PillButton*>(buttonTitled("보내지 않기"));
    auto* send = qobject_cast<PillButton*>(buttonTitled("보내기"));
    ASSERT_TRUE(dontSend && send);
    EXPECT_TRUE(send->isPrimary());
    EXPECT_FALSE(dontSend->isPrimary());
    // The two widths must match although the texts differ in length, so neither answer looks
    // favoured by its size.
    EXPECT_EQ(send->width(), dontSend->width());
    EXPECT_GE(send->width(), TelemetryNotice::minButtonWidth);
    EXPECT_LT(dontSend->geometry().x(), send->geometry().x());
    EXPECT_FALSE(buttonTitled("확인"));
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(answers, QList<TelemetryNoticeAnswer>{TelemetryNoticeAnswer::send});
    EXPECT_EQ(settingsOpened, 0);
}

TEST_F(NoticeFixture, SecondScheduleAndCancelChangeNothing)
{
    schedule(TelemetryMode::defaultOn);
    int otherCalls = 0;
    notice->schedule(
        TelemetryMode::optIn, [&] { ++otherCalls; }, [&](TelemetryNoticeAnswer) { ++otherCalls; });
    notice->update();
    ASSERT_TRUE(showing());
    EXPECT_TRUE(buttonTitled("확인")); // still the first schedule's mode
    QTest::mouseClick(buttonTitled("확인"), Qt::LeftButton);
    // The second schedule is dropped whole, its callbacks as well as its mode, so the answer goes
    // to the first caller.
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(answers, QList<TelemetryNoticeAnswer>{TelemetryNoticeAnswer::ok});

    // Cancelled before it ever appeared: gone unanswered, and update does nothing.
    NoticeFixture::SetUp();
    schedule(TelemetryMode::defaultOn);
    notice->cancel();
    notice->update();
    EXPECT_FALSE(notice->panel());
    // SetUp() replaces the notice but not the counters, so this 1 comes from the first half of the
    // test.
    EXPECT_EQ(appeared, 1);
}

TEST(TelemetryNoticeTexts, EveryTextHasItsEnglish)
{
    LocalizationTable table;
    for (const char* korean :
         {"Kivano은 사용 통계를 보냅니다", "사용 통계를 보내도 될까요?", "자세히", "확인", "보내지 않기", "보내기",
          "어떤 기능을 몇 번 썼는지와 몇 가지 설정이 켜져 있는지만 보냅니다. 캡처, 녹화, 파일 이름, 화면 내용은 "
          "보내지 않습니다. 설정 › 일반에서 언제든 끌 수 있습니다."})
        EXPECT_FALSE(table.translate("TelemetryNotice", korean).isEmpty()) << korean;
}
