#include "ShellFixture.h"

#include "app/shell/StatusMenu.h"

#include <QMenu>

using namespace kivano;
using Phase = RecordingController::Phase;

namespace {

// Hands out whatever notice the test put in current and counts the other two calls. The test keeps
// its own shared_ptr, so it can read the counters after the rows have run.
class FakeUpdates : public UpdateController {
public:
    std::optional<UpdateNotice> current;
    int opened = 0;
    int checked = 0;
    std::optional<UpdateNotice> notice() const override { return current; }
    void openNotice() override { ++opened; }
    void checkForUpdates() override { ++checked; }
};

struct StatusMenuTest : kivano::test::ShellFixture {
    std::unique_ptr<AppDelegate> delegate;
    QMenu menu;

    QStringList rows()
    {
        // A delegate the test made itself is kept, so one that needs special updates or hotkeys
        // assigns it before the first rows(). Later calls reuse it and only build the menu again.
        if (!delegate)
            delegate = makeDelegate();
        const ShellServices& s = delegate->services();
        StatusMenu::build(menu, *delegate, {s.settings, s.capture, s.recording, s.stack, s.store});
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    // Looks in the menu as last built, so rows() has to run first. The text must match in full,
    // count and ellipsis included. ADD_FAILURE does not end the test, so the caller gets null for
    // a missing row.
    QAction* row(const QString& text)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << "no row " << text.toStdString();
        return nullptr;
    }
};

const QStringList kIdleRows{
    "영역 캡처", "이전 영역 다시 캡처", "창 캡처", "전체 화면 캡처", "텍스트 인식 (OCR)", "셀프 타이머", "스크롤 캡처",
    "화면 녹화", "클립보드를 스택에 추가", "이미지 열기…", "데스크톱 아이콘 숨기기", "---", "스택 숨기기",
    "스택 모두 닫기 (0개)", "마지막으로 닫은 항목 복원", "기록", "---", "설정…", "캡처 폴더 열기", "---", "Kivano 종료"};

} // namespace

TEST_F(StatusMenuTest, IdleRows)
{
    EXPECT_EQ(rows(), kIdleRows);
    EXPECT_EQ(row("영역 캡처")->shortcut(), QKeySequence("Ctrl+Shift+4"));
    EXPECT_EQ(row("기록")->shortcut(), QKeySequence("Alt+Shift+H"));
    EXPECT_EQ(row("설정…")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(row("Kivano 종료")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_TRUE(row("이미지 열기…")->shortcut().isEmpty());
    EXPECT_FALSE(row("스택 모두 닫기 (0개)")->isEnabled());
    EXPECT_FALSE(row("데스크톱 아이콘 숨기기")->isChecked());
}

TEST_F(StatusMenuTest, RowsRunTheirActions)
{
    rows();
    row("영역 캡처")->trigger();
    row("화면 녹화")->trigger();
    row("이미지 열기…")->trigger();
    row("스택 숨기기")->trigger();
    row("설정…")->trigger();
    row("캡처 폴더 열기")->trigger();
    EXPECT_EQ(calls, (QStringList{"capture 0", "capture 7", "openImagePanel", "toggleStack", "showSettings",
                                  "openCapturesFolder"}));
}

TEST_F(StatusMenuTest, StackAndDesktopState)
{
    // The count is part of the row's text: 3 gives "(3개)" and an enabled row, where the 0 of the
    // idle menu gives "(0개)" and a disabled one.
    stackCount = 3;
    stackHidden = true;
    desktopHidden = true;
    const QStringList texts = rows();
    EXPECT_TRUE(texts.contains("스택 보이기"));
    EXPECT_TRUE(row("스택 모두 닫기 (3개)")->isEnabled());
    EXPECT_TRUE(row("데스크톱 아이콘 숨기기")->isChecked());
    row("스택 모두 닫기 (3개)")->trigger();
    EXPECT_EQ(calls.last(), "closeAll");
}

TEST_F(StatusMenuTest, RecordingControls)
{
    phase = Phase::recording;
    QStringList texts = rows();
    EXPECT_EQ(texts.mid(0, 4), (QStringList{"녹화 정지", "녹화 일시정지", "녹화 취소", "---"}));
    EXPECT_FALSE(texts.contains("화면 녹화"));
    EXPECT_EQ(row("녹화 정지")->shortcut(), QKeySequence("Ctrl+Shift+5"));
    row("녹화 일시정지")->trigger();
    row("녹화 정지")->trigger();
    EXPECT_EQ(calls, (QStringList{"togglePause", "stopRecording"}));

    phase = Phase::paused;
    // The same QMenu is built a second time. Had the old rows stayed in front, index 1 would still
    // read "녹화 일시정지".
    EXPECT_EQ(rows().at(1), "녹화 재개");
}

TEST_F(StatusMenuTest, PhasesBetweenShowNoRecordingRowsAndNoUpdate)
{
    auto fake = std::make_shared<FakeUpdates>();
    fake->current = UpdateNotice{UpdateNotice::Kind::available, "1.2"};
    updates = fake;
    // Made by hand because rows() makes no call to applicationDidFinishLaunching().
    delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(rows().first(), "새 버전 1.2 설치…");
    // The notice stays set during the whole loop, so it is the phase alone that takes the update
    // row away from the top.
    for (Phase between : {Phase::preparing, Phase::countdown, Phase::starting, Phase::finishing}) {
        phase = between;
        const QStringList texts = rows();
        EXPECT_EQ(texts.first(), "영역 캡처") << int(between);
        EXPECT_FALSE(texts.contains("화면 녹화"));
    }
}

TEST_F(StatusMenuTest, UpdateRows)
{
    auto fake = std::make_shared<FakeUpdates>();
    fake->current = UpdateNotice{UpdateNotice::Kind::readyToInstall, "2.0"};
    updates = fake;
    delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const QStringList texts = rows();
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"2.0 설치 후 다시 실행", "---"}));
    EXPECT_TRUE(texts.contains("업데이트 확인…"));
    row("2.0 설치 후 다시 실행")->trigger();
    row("업데이트 확인…")->trigger();
    EXPECT_EQ(fake->opened, 1);
    EXPECT_EQ(fake->checked, 1);
}

TEST_F(StatusMenuTest, FailedAndSwitchedOffKeys)
{
    custom.set(CustomHotkeys::Override::disabled(), "captureText");
    // Two combinations the grabber treats as taken; the failure row has to name both of their
    // commands, in menu order.
    grabber->heldElsewhere = {Hotkey(4, HotkeyModifiers::option | HotkeyModifiers::shift),
                              Hotkey(13, HotkeyModifiers::option | HotkeyModifiers::shift)};
    delegate = makeDelegate();
    delegate->hotkeys().registerHotkeys();
    rows();
    QAction* failure = row("⚠︎ 단축키 등록 실패: 창 캡처, 기록");
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->isEnabled());
    // A key that could not be registered still shows in its row, while the one switched off above
    // shows none.
    EXPECT_EQ(row("기록")->shortcut(), QKeySequence("Alt+Shift+H"));
    EXPECT_TRUE(row("텍스트 인식 (OCR)")->shortcut().isEmpty());
}
