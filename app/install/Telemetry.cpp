#include "app/install/Telemetry.h"

#include "app/install/DefaultsTelemetryStore.h"
#include "app/install/TelemetryNotice.h"
#include "app/install/TelemetrySession.h"
#include "app/services/LocalizationTable.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/OsRelease.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/RegularFile.h"
#include "platform/http/TelemetryTransport.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>

namespace kivano {

TelemetrySession::Services TelemetrySession::Services::standard(const TelemetryCommon& common)
{
    const bool english = common.locale == TelemetryLocale::en;
    auto transport = std::make_shared<TelemetryTransport>(QStringLiteral("Kivano/") + common.appVersion,
                                                          english ? QStringLiteral("en") : QStringLiteral("ko"));
    auto timer = std::make_shared<QTimer>();
    timer->setTimerType(Qt::CoarseTimer);

    Services s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The login-item state comes with the login-item service of the first-run prompts.
    s.loginItem = [] { return TelemetryLoginItem::off; };
    s.makeUUID = [] { return QUuid::createUuid(); };
    s.calendar = TelemetryDay::deviceCalendar();
    s.send = [transport](const QByteArray& body, const QUrl& url, std::function<void(bool)> completion) {
        transport->send(body, url, std::move(completion));
    };
    s.cancelSend = [transport] { transport->cancel(); };
    s.startTimer = [timer](double firstDelay, std::function<void()> fire) {
        timer->disconnect();
        timer->setInterval(int(firstDelay * 1000));
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [timer = timer.get(), fire] {
            timer->setInterval(int(sendInterval * 1000));
            fire();
        });
        timer->start();
    };
    s.stopTimer = [timer] {
        timer->stop();
        timer->disconnect();
    };
    s.scheduleNotice = [](TelemetryMode mode, std::function<void()> appeared,
                          std::function<void(TelemetryNoticeAnswer)> answered) {
        TelemetryNotice::shared().schedule(mode, std::move(appeared), std::move(answered));
    };
    s.cancelNotice = [] { TelemetryNotice::shared().cancel(); };
    // The first-run window belongs to the first-run prompts, which set its box themselves.
    s.setFirstRunCheckbox = [](bool) {};
    s.settingsChanged = [] { NotificationCenter::defaultCenter().post(Notifications::settingsDidChange); };
    return s;
}

namespace Telemetry {

namespace {

constexpr qint64 kMaxConfigurationBytes = 64 * 1024;

TelemetryAvailability& storedAvailability()
{
    static TelemetryAvailability availability;
    return availability;
}

// Lives as long as the process: never replaced or released.
TelemetrySession*& storedSession()
{
    static TelemetrySession* session = nullptr;
    return session;
}

QMap<QString, QString> environment()
{
    QMap<QString, QString> map;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        map.insert(key, system.value(key));
    return map;
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

const TelemetryAvailability& availability()
{
    return storedAvailability();
}

TelemetrySession* session()
{
    return storedSession();
}

std::optional<QByteArray> configurationData()
{
    const QString deployed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kivano/")
        + AnalyticsConfig::resourceName + u'.' + AnalyticsConfig::resourceExtension;
    if (QFile::exists(deployed)) {
        auto data = RegularFile::read(deployed, kMaxConfigurationBytes);
        if (!data || data->size() > kMaxConfigurationBytes)
            return std::nullopt;
        return data;
    }
    QFile builtIn(QStringLiteral(":/analytics.json"));
    if (!builtIn.open(QIODevice::ReadOnly))
        return std::nullopt;
    return builtIn.readAll();
}

void start()
{
    if (session())
        return;
    // A release build is one whose bundle information names a valid update feed; builds from
    // source carry none.
    constexpr bool hasUpdateFeed = false;
    storedAvailability() = TelemetryAvailability::make(Bundle::info(), AnalyticsConfig::fromData(configurationData()),
                                                       environment(), hasUpdateFeed);
    const TelemetryAvailability& current = availability();
    if (!current.target) {
        const bool development = current.kind == TelemetryAvailability::Kind::developmentBuild;
        qCInfo(Log::app, "telemetry: not started (%s)", development ? "development build" : "turned off");
        return;
    }
    const TelemetryTarget& target = *current.target;
    const TelemetryCommon common = TelemetryCommon::make(Bundle::shortVersion(), target.channel,
                                                         TelemetryCommon::osMajorOf(OsRelease::versionID()),
                                                         LocalizationTable::shown(), target.isTest);
    storedSession() = new TelemetrySession(
        target, std::make_unique<DefaultsTelemetryStore>(UserDefaults::standard()), common,
        TelemetrySession::Services::standard(common));
    qCInfo(Log::app, "telemetry: started channel=%s test=%s loopback=%s", qPrintable(target.channel.telemetryName()),
           boolText(target.isTest), boolText(target.loopbackPort.has_value()));
    session()->begin(!UserDefaults::standard().boolFor(QStringLiteral("didShowWelcome")));
}

void setSending(bool on)
{
    if (TelemetrySession* live = session())
        live->setSending(on);
}

void end()
{
    if (TelemetrySession* live = session())
        live->terminate();
}

} // namespace Telemetry

} // namespace kivano
