/*
 * Builds a settings window for each test over defaults and a store kept under the test's home,
 * with outside services replaced by members that a test sets or reads. environment() hands the
 * model callbacks that read those members when called, so a test changes a member, then posts a
 * notice or calls announceChange() to make the window look again. Forms are reached through
 * open(), and the free functions find widgets and texts in them by what a user sees.
 */
#pragma once

#include "app/install/LoginItems.h"
#include "app/install/TelemetrySession.h"
#include "app/services/Settings.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindowController.h"
#include "app/store/StoreFixture.h"
#include "platform/defaults/UserDefaults.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

namespace kivano::test {

// A settings window over private defaults, a private store and hand-held hot-key services.
class SettingsFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as home and center, used in the next lines, are inherited from it.
        // The controller comes last, because environment() passes it raw pointers to settings and
        // loginItems.
        StoreFixture::SetUp();
        defaults = std::make_unique<UserDefaults>(QStringLiteral("test.settings"), home.configHome());
        settings = std::make_unique<Settings>(*defaults, QStringLiteral("ai.tamberlin.kivano"), center);
        loginItems = std::make_unique<LoginItems>(*defaults);
        controller = std::make_unique<SettingsWindowController>(environment(), *defaults);
    }

    void TearDown() override
    {
        // The controller goes first, while the store and the objects its callbacks point to still
        // exist.
        controller.reset();
        StoreFixture::TearDown();
    }

    // The lambdas capture this and the pointers are not owning, so whatever is built from the
    // result must not outlive the fixture.
    SettingsModel::Environment environment()
    {
        SettingsModel::Environment e;
        e.settings = settings.get();
        e.notifications = &center;
        e.clock = [this] { return seconds; };
        e.prune = [this](int days) { store->prune(days); };
        e.recordingPhase = [this] { return phase; };
        e.shownLanguage = [] { return QStringLiteral("ko"); };
        e.relaunch = [this] { ++relaunches; };
        e.loginItems = loginItems.get();
        // The written return type keeps this a reference to the member; a deduced one would give a
        // copy.
        e.statisticsAvailability = [this]() -> const TelemetryAvailability& { return statisticsAvailability; };
        e.statisticsSession = [this] { return statisticsSession.get(); };
        // Without a session, which is how the fixture starts, the call does nothing.
        e.setSendingStatistics = [this](bool on) {
            if (statisticsSession)
                statisticsSession->setSending(on);
        };
        e.bundleInfo = {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "210"}};
        e.productName = QStringLiteral("Kivano");
        e.folderPresets = {{QString::fromUtf8("데스크탑"), home.path() + "/Desktop"},
                           {QString::fromUtf8("다운로드"), home.path() + "/Downloads"},
                           {QString::fromUtf8("사진/Kivano"), home.path() + "/Pictures/Kivano"}};
        e.urlCommandTitle = [](const QString& command) { return "<" + command + ">"; };
        e.assignments = [this](const CustomHotkeys& custom) {
            return HotkeyActions::assignments(custom, DesktopChannel::stable, rawValue(settings->hotkeyPreset()));
        };
        e.beginHotkeyRecording = [this] { hotkeyCalls << "begin"; };
        e.endHotkeyRecording = [this] { hotkeyCalls << "end"; };
        e.failedHotkeys = [this] { return failed; };
        e.conflictedHotkeys = [] { return QList<HotkeyAction>(); };
        e.systemHotkeys = [] { return QList<Hotkey>(); };
        e.screenshotHotkeys = [] { return QList<Hotkey>(); };
        e.heldElsewhere = [this](const Hotkey& hotkey) { return heldElsewhere.contains(hotkey); };
        e.beep = [this] { ++beeps; };
        return e;
    }

    SettingsModel& model() { return controller->model(); }
    // A value written into the defaults behind the program's back, then read again by the window.
    void storeRaw(const QString& key, const nlohmann::json& value)
    {
        // The write does not go through Settings, so a test can store a value no picker offers,
        // such as 24 for recordingFPS.
        defaults->set(key, value);
        model().announceChange();
    }
    SettingsView& view() { return *controller->view(); }
    // The section's form, shown.
    SettingsPage& open(SettingsSection section)
    {
        controller->show(section);
        return *view().page(section);
    }

    // Records a failure and still returns null when nothing matches, since ASSERT cannot be used
    // in a function with a result. The pointer has to be checked before use.
    template <typename W>
    W* child(QWidget& parent, const QString& name)
    {
        W* widget = parent.findChild<W*>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<LoginItems> loginItems;
    std::unique_ptr<SettingsWindowController> controller;
    TelemetryAvailability statisticsAvailability;
    std::unique_ptr<TelemetrySession> statisticsSession;
    // The model's clock. It moves only when a test changes it.
    double seconds = 1000;
    RecordingController::Phase phase = RecordingController::Phase::idle;
    int relaunches = 0;
    int beeps = 0;
    QStringList hotkeyCalls;
    QList<HotkeyAction> failed;
    QList<Hotkey> heldElsewhere;
};

// The labelled field of a form row; the texts of a picker's choices; the visible label texts.
inline QWidget* fieldFor(QWidget& page, const QString& label)
{
    // Only a label with a buddy counts, so a caption or note with the same text is passed over.
    for (QLabel* candidate : page.findChildren<QLabel*>()) {
        if (candidate->text() == label && candidate->buddy())
            return candidate->buddy();
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return nullptr;
}

// A click on a switch's box, where a user clicks it.
inline void clickSwitch(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    QTest::mouseClick(box, Qt::LeftButton, {},
                      box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

inline QStringList choiceTexts(const QComboBox& picker)
{
    QStringList texts;
    for (int i = 0; i < picker.count(); ++i)
        texts << picker.itemText(i);
    return texts;
}

inline QStringList labelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if widget did, so this also works for a
        // window that is not on screen.
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace kivano::test
