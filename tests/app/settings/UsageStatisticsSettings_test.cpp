/*
 * Checks the usage statistics part of the general settings page: its switch, its explaining text
 * and its privacy button. The page takes what it shows from statisticsAvailability and the running
 * statisticsSession, so a test sets these first and then opens the page or announces a change.
 * Clicking the switch goes through the session into the stored defaults, where the tests read the
 * result. Timer and network belong to FakeTelemetryWorld, so sending happens when a test moves
 * that world along, without waiting in real time.
 */
#include "SettingsFixture.h"

#include "app/settings/SettingsForm.h"

#include "app/install/DefaultsTelemetryStore.h"
#include "support/FakeTelemetryWorld.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>

using namespace kivano;
using namespace kivano::test;

namespace {

const QString kPrivacy = QStringLiteral("https://example.org/privacy");
// What a running session keeps about this installation and must remove on refusal. The state and
// the notice flag are left out on purpose: they remain stored after the switch goes off.
const char* const kForgottenKeys[] = {"telemetryAnonymousID", "telemetryCohortDay", "telemetryDay", "telemetryDayCount",
                                      "telemetryRunningDay"};

// Stands in for the browser. QDesktopServices calls the handler by its method name, so the class
// needs Q_OBJECT and the method Q_INVOKABLE; being defined in a .cpp file, it also needs the moc
// include at the end.
class OpenedURLs : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void openUrl(const QUrl& url) { urls.append(url); }
};

class UsageStatisticsSettingsTest : public SettingsFixture {
protected:
    // Belongs to the derived class, so it is destroyed before the members of SettingsFixture, the
    // session among them.
    FakeTelemetryWorld world;

    // The session was given services from world, so it is dropped here while world still exists,
    // and not left to the base class members' destruction.
    void TearDown() override
    {
        controller.reset();
        statisticsSession.reset();
        SettingsFixture::TearDown();
    }

    // The tests vary just the mode; the channel, the addresses and the remaining values stay the
    // same.
    static TelemetryTarget target(TelemetryMode mode)
    {
        const AnalyticsConfig config{mode, QUrl("https://collector.test"), "kvn_secret", "eu", "90d", QUrl(kPrivacy)};
        return {config, DesktopChannel::stable, false, std::nullopt};
    }
    // A default-on session over the window's defaults whose notice was shown: it sends.
    void startSending()
    {
        statisticsAvailability = {TelemetryAvailability::Kind::available, target(TelemetryMode::defaultOn)};
        // Stored before begin(), since a default-on session is expected to send once its notice
        // has been shown.
        defaults->set("telemetryNoticeShown", true);
        TelemetrySession::Services services = world.services();
        // Lets a change made by the session reach the window through the same notification as
        // other settings changes.
        services.settingsChanged = [this] { center.post(Notifications::settingsDidChange); };
        const auto common = TelemetryCommon::make(QString("1.4"), DesktopChannel::stable, 12, std::nullopt, false);
        statisticsSession = std::make_unique<TelemetrySession>(target(TelemetryMode::defaultOn),
                                                               std::make_unique<DefaultsTelemetryStore>(*defaults),
                                                               common, std::move(services));
        // The session has to exist and have begun before the announcement below makes the window
        // read it.
        statisticsSession->begin(false);
        model().announceChange();
    }
    QCheckBox* statisticsSwitch(SettingsPage& page) { return child<QCheckBox>(page, "sendsUsageStatistics"); }
    // Finds the button by its label. When none matches it records a failure and returns null, so
    // callers assert on the result before using it.
    QPushButton* privacyButton(SettingsPage& page)
    {
        for (QPushButton* button : page.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("개인정보처리방침 보기"))
                return button;
        }
        ADD_FAILURE() << "no privacy button";
        return nullptr;
    }
};

} // namespace

TEST_F(UsageStatisticsSettingsTest, BuildsWithoutStatisticsSayWhyInPlaceOfTheSwitch)
{
    const QString footer = QString::fromUtf8("어떤 기능을 몇 번 썼는지와 몇 가지 설정이 켜져 있는지만 보냅니다. 캡처, 녹화, 파일 이름, 화면 "
                                             "내용은 보내지 않습니다. 끄면 이 앱에서 만든 무작위 식별자를 지우고 더 보내지 않습니다.");
    const QString development = QString::fromUtf8("개발용 빌드는 사용 통계를 보내지 않습니다.");
    const QString turnedOff = QString::fromUtf8("이 버전은 사용 통계를 보내지 않습니다.");
    // The three texts exclude one another: each case lists the one that must appear and the two
    // that must not.
    const struct {
        TelemetryAvailability availability;
        bool hasSwitch;
        QStringList shown;
        QStringList hidden;
    } cases[] = {
        {{TelemetryAvailability::Kind::developmentBuild, std::nullopt}, false, {development}, {turnedOff, footer}},
        {{TelemetryAvailability::Kind::turnedOff, std::nullopt}, false, {turnedOff}, {development, footer}},
        {{TelemetryAvailability::Kind::available, target(TelemetryMode::optIn)}, true, {footer}, {development, turnedOff}},
    };
    SettingsPage& page = open(SettingsSection::general);
    // Looked up once and used for the three cases, so the page has to hide and show these widgets;
    // rebuilding them would leave the pointers dangling.
    QCheckBox* toggle = statisticsSwitch(page);
    QPushButton* privacy = privacyButton(page);
    ASSERT_TRUE(toggle && privacy);
    for (const auto& c : cases) {
        statisticsAvailability = c.availability;
        model().announceChange();
        const QStringList texts = labelTexts(page);
        for (const QString& text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        for (const QString& text : c.hidden)
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        // isVisibleTo() answers for the widget relative to the page, so the result does not depend
        // on whether the window itself is on screen.
        EXPECT_EQ(toggle->isVisibleTo(&page), c.hasSwitch);
        EXPECT_EQ(privacy->isVisibleTo(&page), c.hasSwitch);
    }
}

TEST_F(UsageStatisticsSettingsTest, SwitchingOffStoresDeniedForgetsTheIdentityAndSendsNothingMore)
{
    // Started before the page opens, so the switch is on at first sight and the keys to be
    // forgotten really exist.
    startSending();
    for (const char* key : kForgottenKeys)
        ASSERT_TRUE(defaults->object(key).has_value()) << key << " is stored while sending";
    // Copied now because the key is removed by the click; it is compared with the new identity
    // further down.
    const std::string firstID = defaults->object("telemetryAnonymousID")->get<std::string>();
    SettingsPage& page = open(SettingsSection::general);
    QCheckBox* toggle = statisticsSwitch(page);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked());

    clickSwitch(toggle);
    EXPECT_EQ(defaults->object("telemetryState"), nlohmann::json("denied"));
    for (const char* key : kForgottenKeys)
        EXPECT_FALSE(defaults->object(key).has_value()) << key;
    // Refusing does not undo that the notice was shown.
    EXPECT_EQ(defaults->object("telemetryNoticeShown"), nlohmann::json(true));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(world.timerDelay.has_value()) << "the send timer stops";
    // Fires that were already on their way send nothing.
    world.fire();
    // Sixty is also the delay the timer gets when sending resumes below, so the second fire comes
    // after a full delay has passed.
    world.advance(60);
    world.fire();
    EXPECT_TRUE(world.sends.isEmpty());

    // Turning on again starts afresh: the state becomes "allowed", a different identity is stored
    // and the timer is set.
    clickSwitch(toggle);
    EXPECT_EQ(defaults->object("telemetryState"), nlohmann::json("allowed"));
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(defaults->object("telemetryAnonymousID").has_value());
    EXPECT_NE(defaults->object("telemetryAnonymousID")->get<std::string>(), firstID) << "a new identity after turning on";
    EXPECT_EQ(world.timerDelay, 60);
    world.tick();
    ASSERT_EQ(world.sends.size(), 1);
    const nlohmann::json body = nlohmann::json::parse(world.sends[0].body.toStdString());
    // Exactly two events belong to the new start, the first being app_opened. Anything kept from
    // before the refusal would make the batch longer.
    ASSERT_EQ(body["batch"].size(), 2u) << "what was queued before turning off is gone";
    EXPECT_EQ(body["batch"][0]["event"], "app_opened");
    // Ties the sent batch to the identity stored after turning on, so the old one cannot slip into
    // the body.
    EXPECT_EQ(body["batch"][0]["properties"]["distinct_id"], *defaults->object("telemetryAnonymousID"));
}

// startSending() is not called here: statistics are available and the switch can be shown, but
// there is no session to carry out the click. The switch therefore falls back to off and no state
// is written.
TEST_F(UsageStatisticsSettingsTest, WithoutASessionTheSwitchStaysOff)
{
    statisticsAvailability = {TelemetryAvailability::Kind::available, target(TelemetryMode::optIn)};
    SettingsPage& page = open(SettingsSection::general);
    QCheckBox* toggle = statisticsSwitch(page);
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    clickSwitch(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(defaults->object("telemetryState").has_value());
}

TEST_F(UsageStatisticsSettingsTest, PrivacyButtonOpensTheConfiguredPageWhileStatisticsAreAvailable)
{
    OpenedURLs opened;
    // Without this handler the click would open the real browser. The scheme has to match that of
    // kPrivacy, or the call would bypass the handler.
    QDesktopServices::setUrlHandler("https", &opened, "openUrl");
    statisticsAvailability = {TelemetryAvailability::Kind::available, target(TelemetryMode::optIn)};
    SettingsPage& page = open(SettingsSection::general);
    QPushButton* privacy = privacyButton(page);
    ASSERT_TRUE(privacy);
    QTest::mouseClick(privacy, Qt::LeftButton);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(kPrivacy)});

    // The button reads the availability again when pressed.
    statisticsAvailability = {TelemetryAvailability::Kind::turnedOff, std::nullopt};
    // No change is announced in between, so the page is still laid out for available statistics
    // and the press itself must notice the new state. The count staying at 1 shows that nothing
    // more was opened.
    QTest::mouseClick(privacy, Qt::LeftButton);
    EXPECT_EQ(opened.urls.size(), 1);
    // URL handlers apply to the whole process, so this one is removed before opened goes out of
    // scope.
    QDesktopServices::unsetUrlHandler("https");
}

#include "UsageStatisticsSettings_test.moc"
