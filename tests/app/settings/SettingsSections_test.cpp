/*
 * Checks that the settings forms and the stored values follow each other. A test puts a value in
 * through storeRaw() or a setter and reads the widget, or works the widget as a user would and
 * reads Settings or the raw defaults. Many widgets are found by their Korean texts, so a changed
 * text makes the lookup fail. Values outside a picker's fixed choices are treated in different
 * ways: some fall back to another choice, some are clamped, some become an extra choice.
 */
#include "SettingsFixture.h"

#include "app/settings/GeneralSettings.h"
#include "platform/notifications/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace kivano;
using namespace kivano::test;

namespace {

// Moves a picker to the choice at `index` with the arrow keys, as a user does.
void choose(QComboBox* picker, int index)
{
    // Each press moves one choice, so the choices in between are passed through as well. index
    // must lie from 0 to count() - 1, or the loops could not reach it.
    ASSERT_TRUE(picker);
    ASSERT_LT(index, picker->count());
    picker->setFocus();
    while (picker->currentIndex() < index)
        QTest::keyClick(picker, Qt::Key_Down);
    while (picker->currentIndex() > index)
        QTest::keyClick(picker, Qt::Key_Up);
}

QAbstractButton* segment(QWidget* picker, const QString& text)
{
    // Segments are told apart by text alone, so the search is kept inside the one picker.
    for (QAbstractButton* button : picker->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no segment " << text.toStdString();
    return nullptr;
}

class SettingsSections : public SettingsFixture {};

} // namespace

TEST_F(SettingsSections, RecordingPickersShowStoredValuesAsOfferedChoices)
{
    SettingsPage& page = open(SettingsSection::recording);
    auto* fps = static_cast<SegmentedPicker*>(fieldFor(page, QString::fromUtf8("프레임 수")));
    auto* width = static_cast<QComboBox*>(fieldFor(page, QString::fromUtf8("GIF 최대 폭")));
    ASSERT_TRUE(fps && width);
    // 60 and 480 are offered choices and are stored first, so that the later 24 and 700 must
    // really move the pickers to 30 and 1280px rather than find them there.
    storeRaw("recordingFPS", 60);
    storeRaw("gifWidth", 480);
    ASSERT_EQ(fps->currentValue(), 60);
    ASSERT_EQ(width->currentText(), "480px");
    storeRaw("recordingFPS", 24);
    storeRaw("gifWidth", 700);
    EXPECT_EQ(fps->currentValue(), 30);
    EXPECT_EQ(width->currentText(), "1280px");
    EXPECT_EQ(choiceTexts(*width),
              (QStringList{"480px", "640px", "800px", "1280px", QString::fromUtf8("원본 (녹화한 픽셀 그대로)")}));

    QTest::mouseClick(segment(fps, "60fps"), Qt::LeftButton);
    EXPECT_EQ(defaults->integerFor("recordingFPS"), 60);
    // The last choice is the original width and is stored as 0. The raw object is compared because
    // it tells a stored 0 from a missing key.
    choose(width, width->count() - 1);
    EXPECT_EQ(defaults->object("gifWidth"), nlohmann::json(0));
    EXPECT_EQ(width->currentText(), QString::fromUtf8("원본 (녹화한 픽셀 그대로)"));
}

TEST_F(SettingsSections, TogglesWriteStraightThrough)
{
    SettingsPage& page = open(SettingsSection::recording);
    QCheckBox* cursor = nullptr;
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (box->text() == QString::fromUtf8("마우스 커서 녹화"))
            cursor = box;
    }
    ASSERT_TRUE(cursor);
    // The test starts from whatever the setting holds and checks the flip, so it does not depend
    // on the default.
    const bool before = settings->recordCursor();
    EXPECT_EQ(cursor->isChecked(), before);
    cursor->click();
    EXPECT_EQ(settings->recordCursor(), !before);
    // announceChange() is not called here: the setter alone has to reach the window.
    settings->setRecordCursor(before);
    EXPECT_EQ(cursor->isChecked(), before) << "a change made elsewhere shows at once";
}

TEST_F(SettingsSections, NoBackgroundDisablesTheMargin)
{
    SettingsPage& page = open(SettingsSection::capture);
    auto* background = static_cast<QComboBox*>(fieldFor(page, QString::fromUtf8("배경")));
    auto* padding = child<SegmentedPicker>(page, "padding");
    ASSERT_TRUE(background && padding);
    EXPECT_EQ(background->currentText(), QString::fromUtf8("배경화면")) << "nothing stored reads as the wallpaper";
    EXPECT_EQ(padding->currentValue(), 1);
    EXPECT_TRUE(padding->isEnabled());

    // Margin 2 is stored before the background is switched off and is expected again at the end,
    // so choosing no background must disable the margin without clearing it.
    QTest::mouseClick(segment(padding, CaptureBackground::paddingTitles()[2]), Qt::LeftButton);
    choose(background, 0);
    EXPECT_EQ(settings->windowBackground().kind, CaptureBackground::Kind::none);
    EXPECT_FALSE(padding->isEnabled());

    choose(background, 4);
    EXPECT_TRUE(padding->isEnabled());
    EXPECT_EQ(settings->windowBackground(), (CaptureBackground{CaptureBackground::Kind::gradient, 2, 2}))
        << "the margin stored before is kept";
    EXPECT_EQ(padding->currentValue(), 2);
}

TEST_F(SettingsSections, SelfTimerChoicesHoldTheClampedValue)
{
    // The fixed choices are 3, 5 and 10. 7 is slotted in by size, 0 is raised to 1 and 45 lowered
    // to 30 before they are added, and 5 adds nothing because it is already there.
    const struct {
        int stored;
        QStringList choices;
        QString selected;
    } cases[] = {
        {7, {"3초", "5초", "7초", "10초"}, "7초"},
        {0, {"1초", "3초", "5초", "10초"}, "1초"},
        {45, {"3초", "5초", "10초", "30초"}, "30초"},
        {5, {"3초", "5초", "10초"}, "5초"},
    };
    SettingsPage& page = open(SettingsSection::capture);
    auto* timer = static_cast<QComboBox*>(fieldFor(page, QString::fromUtf8("카운트다운")));
    ASSERT_TRUE(timer);
    for (const auto& c : cases) {
        storeRaw("selfTimerSeconds", c.stored);
        EXPECT_EQ(choiceTexts(*timer), c.choices) << c.stored;
        EXPECT_EQ(timer->currentText(), c.selected) << c.stored;
    }
}

TEST_F(SettingsSections, ExportFolderOutsideThePresetsIsAFourthChoice)
{
    SettingsPage& page = open(SettingsSection::capture);
    auto* folders = child<QComboBox>(page, "exportFolder");
    ASSERT_TRUE(folders);
    // The trailing slash must not make this a different folder from the first preset, or it would
    // be listed as a fourth choice.
    settings->setExportFolder(home.path() + "/Desktop/");
    EXPECT_EQ(folders->count(), 3);
    EXPECT_EQ(folders->currentIndex(), 0);

    const QString shots = home.path() + "/Documents/Shots";
    settings->setExportFolder(shots);
    ASSERT_EQ(folders->count(), 4);
    EXPECT_EQ(folders->currentIndex(), 3);
    // The choice shows only the last part of the path; the whole path is in the tooltip of the
    // widget around the picker.
    EXPECT_EQ(folders->currentText(), QString::fromUtf8("다른 폴더: Shots"));
    EXPECT_EQ(folders->parentWidget()->toolTip(), shots);

    choose(folders, 1);
    EXPECT_EQ(settings->exportFolder(), home.path() + "/Downloads");
    EXPECT_EQ(folders->count(), 3) << "the other folder leaves the list once it is no longer stored";
}

TEST_F(SettingsSections, ChosenFolderIsStoredAndACancelledChoiceChangesNothing)
{
    SettingsPage& page = open(SettingsSection::capture);
    QPushButton* choose = nullptr;
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("다른 폴더 선택…"))
            choose = button;
    }
    ASSERT_TRUE(choose);
    const QString before = settings->exportFolder();
    const QString shots = home.path() + "/Shots";
    ASSERT_TRUE(QDir().mkpath(shots));
    // click() must return with the dialog still open, or the lookup after it would come too late.
    // The search starts at the window, so the dialog has to be among its children.
    const auto dialog = [&] {
        choose->click();
        auto* found = controller->window()->findChild<QFileDialog*>();
        EXPECT_TRUE(found && found->isVisible());
        return found;
    };

    QFileDialog* cancelled = dialog();
    ASSERT_TRUE(cancelled);
    cancelled->reject();
    EXPECT_EQ(settings->exportFolder(), before);
    // Carries out a pending deferred delete, so that the next search does not find the cancelled
    // dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QFileDialog* accepted = dialog();
    ASSERT_TRUE(accepted);
    accepted->selectFile(shots);
    // QFileDialog declares accept() protected. The call through QDialog is allowed and, being
    // virtual, still runs the file dialog's version.
    static_cast<QDialog*>(accepted)->accept(); // the dialog's own OK, reached as any dialog's
    // cleanPath drops a trailing slash, which would otherwise make equal folders differ.
    EXPECT_EQ(QDir::cleanPath(settings->exportFolder()), shots);
    auto* folders = child<QComboBox>(page, "exportFolder");
    EXPECT_EQ(folders->currentText(), QString::fromUtf8("다른 폴더: Shots"));
}

TEST_F(SettingsSections, HistoryPeriodReadsAtLeastOneAndPrunesAtOnce)
{
    const CaptureItem old = addShot("old.png");
    const CaptureItem recent = addShot("recent.png");
    store->close(old.id);
    advance(2 * 86400);
    store->close(recent.id);
    advance(2 * 86400); // old closed four days ago, recent two

    SettingsPage& page = open(SettingsSection::stack);
    // 0 reads as one day but must not prune by itself: recent, closed two days ago, is still
    // expected in the store further down.
    storeRaw("historyDays", 0);
    auto* days = static_cast<QComboBox*>(fieldFor(page, QString::fromUtf8("닫은 항목 보관 기간")));
    ASSERT_TRUE(days);
    EXPECT_EQ(choiceTexts(*days), (QStringList{"1일", "3일", "7일", "30일"}));
    EXPECT_EQ(days->currentText(), "1일");

    // With three days, the shot closed four days ago goes together with its file, and the one
    // closed two days ago stays.
    choose(days, 1);
    EXPECT_EQ(defaults->integerFor("historyDays"), 3);
    EXPECT_FALSE(store->item(old.id)) << "pruned at once";
    EXPECT_FALSE(QFileInfo::exists(capturePath("old.png")));
    EXPECT_TRUE(store->item(recent.id));

    // 14 is put between 7 and 30, as an extra choice takes its place by size.
    storeRaw("historyDays", 14);
    EXPECT_EQ(choiceTexts(*days), (QStringList{"1일", "3일", "7일", "14일", "30일"}));
    EXPECT_EQ(days->currentText(), "14일");
}

TEST_F(SettingsSections, WheelChangesOnlyAFocusedPicker)
{
    SettingsPage& page = open(SettingsSection::stack);
    auto* days = static_cast<QComboBox*>(fieldFor(page, QString::fromUtf8("닫은 항목 보관 기간")));
    ASSERT_TRUE(days);
    settings->setHistoryDays(7);
    const auto wheel = [&] {
        // An angle of -120 is one wheel notch down, which moves a combo box to its next choice,
        // here from 7 to 30 days.
        QWheelEvent event(QPointF(5, 5), days->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(days, &event);
    };
    days->clearFocus();
    wheel();
    EXPECT_EQ(settings->historyDays(), 7);
    EXPECT_EQ(days->currentText(), "7일");
    // A widget has the focus only while its window is active, so the window is activated first.
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    days->setFocus();
    ASSERT_TRUE(days->hasFocus());
    wheel();
    EXPECT_EQ(days->currentText(), "30일");
}

TEST_F(SettingsSections, RelaunchRowFollowsLanguageAndRecording)
{
    SettingsPage& page = open(SettingsSection::general);
    auto* row = child<QWidget>(page, "relaunchRow");
    auto* language = child<QComboBox>(page, "language");
    ASSERT_TRUE(row && language);
    // The fixture reports ko as the language shown, so Korean needs no relaunch and English does.
    model().setLanguage(AppLanguage::korean);
    EXPECT_FALSE(row->isVisibleTo(&page)) << "the program already shows Korean";

    choose(language, 2);
    EXPECT_EQ(settings->appLanguage(), AppLanguage::english);
    ASSERT_TRUE(row->isVisibleTo(&page));
    auto* button = row->findChild<QPushButton*>();
    EXPECT_TRUE(labelTexts(*row).contains(QString::fromUtf8("다시 실행하면 바뀝니다.")));
    EXPECT_TRUE(button->isEnabled());

    phase = RecordingController::Phase::recording;
    // The phase is read through a callback, so the changed member has its effect only once this
    // notice makes the row look again.
    center.post(Notifications::recordingStateDidChange);
    EXPECT_TRUE(labelTexts(*row).contains(QString::fromUtf8("녹화를 마치면 다시 실행할 수 있습니다.")));
    EXPECT_FALSE(button->isEnabled());

    phase = RecordingController::Phase::idle;
    center.post(Notifications::recordingStateDidChange);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(relaunches, 1);
}

TEST_F(SettingsSections, GeneralShowsVersionAndDevelopmentTexts)
{
    SettingsPage& page = open(SettingsSection::general);
    const QStringList texts = labelTexts(page);
    EXPECT_TRUE(texts.contains("1.4 (210)"));
    for (const char* text : {"개발용 빌드는 업데이트를 확인하지 않습니다.", "개발용 빌드는 사용 통계를 보내지 않습니다.", "허용됨",
                             "캡처와 녹화에 필요합니다."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    auto* language = child<QComboBox>(page, "language");
    ASSERT_TRUE(language);
    EXPECT_EQ(language->itemText(1), QString::fromUtf8("한국어"));
    EXPECT_EQ(language->itemText(2), "English");
}

TEST_F(SettingsSections, RememberedURLCommandsAreListedAndForgotten)
{
    SettingsPage& page = open(SettingsSection::general);
    auto* summary = child<QLabel>(page, "urlCommandSummary");
    ASSERT_TRUE(summary);
    auto* forget = summary->parentWidget()->findChild<QPushButton*>();
    // A stored name that is not accepted counts as nothing remembered, so the button has nothing
    // to forget.
    storeRaw("allowedURLCommands", nlohmann::json::array({"menu"}));
    EXPECT_EQ(summary->text(), QString::fromUtf8("없음"));
    EXPECT_FALSE(forget->isEnabled());

    // The commands are given in one order and listed in the other, so the summary does not follow
    // the order of storing. The angle brackets come from the fixture's urlCommandTitle.
    settings->setAllowedURLCommands({"annotate", "capture-fullscreen"});
    EXPECT_EQ(summary->text(), "<capture-fullscreen>, <annotate>");
    ASSERT_TRUE(forget->isEnabled());
    forget->click();
    EXPECT_TRUE(settings->allowedURLCommands().isEmpty());
    EXPECT_EQ(summary->text(), QString::fromUtf8("없음"));
}
