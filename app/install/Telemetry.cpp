/*
 * Decides once whether usage statistics run and holds the one session for the process. start()
 * builds the availability from the bundle, the configuration, the environment and the update feed,
 * and creates a session only if that yields a target. Until then session() is null, and
 * setSending() and end() do nothing. The application object has to exist before start(), which
 * uses its directory.
 */
#include "app/install/Telemetry.h"

#include "app/install/DefaultsTelemetryStore.h"
#include "app/install/TelemetrySession.h"
#include "app/services/LocalizationTable.h"
#include "core/install/UpdateFeed.h"
#include "platform/bundle/AppFolder.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/OsRelease.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/RegularFile.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

namespace kivano {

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

// Copies the process environment as it is at the call; later changes do not reach the copy.
QMap<QString, QString> environment()
{
    QMap<QString, QString> map;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        map.insert(key, system.value(key));
    return map;
}

} // namespace

const char* logText(bool value)
{
    return value ? "true" : "false";
}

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
    // With the program in /opt/kivano/bin this points into /opt/kivano/share/kivano.
    const QString deployed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kivano/")
        + AnalyticsConfig::resourceName + u'.' + AnalyticsConfig::resourceExtension;
    if (QFile::exists(deployed)) {
        auto data = RegularFile::read(deployed, kMaxConfigurationBytes);
        // A deployed file that cannot be read or exceeds 65536 bytes gives no configuration at
        // all; the built-in one is used only when no deployed file exists.
        if (!data || data->size() > kMaxConfigurationBytes)
            return std::nullopt;
        return std::move(*data);
    }
    QFile builtIn(QStringLiteral(":/analytics.json"));
    if (!builtIn.open(QIODevice::ReadOnly))
        return std::nullopt;
    return builtIn.readAll();
}

void start(const LoginItemPrompts& prompts)
{
    // A second session would replace the pointer others use. A start that found no target leaves
    // it null, so a later call evaluates everything again.
    if (session())
        return;
    // A release build is one whose app folder's information names a valid update feed; builds
    // from source carry none.
    const bool hasUpdateFeed = UpdateFeed::fromInfo(AppFolder::runningInfo()).has_value();
    storedAvailability() = TelemetryAvailability::make(Bundle::info(), AnalyticsConfig::fromData(configurationData()),
                                                       environment(), hasUpdateFeed);
    const TelemetryAvailability& current = availability();
    // The availability stays stored without a target, so availability() can still tell why nothing
    // runs.
    if (!current.target) {
        const bool development = current.kind == TelemetryAvailability::Kind::developmentBuild;
        qCInfo(Log::app, "telemetry: not started (%s)", development ? "development build" : "turned off");
        return;
    }
    // Refers into the stored availability, which must not be reassigned while this is in use.
    const TelemetryTarget& target = *current.target;
    const TelemetryCommon common = TelemetryCommon::make(Bundle::shortVersion(), target.channel,
                                                         TelemetryCommon::osMajorOf(OsRelease::versionID()),
                                                         LocalizationTable::shown(), target.isTest);
    storedSession() = new TelemetrySession(
        target, std::make_unique<DefaultsTelemetryStore>(UserDefaults::standard()), common,
        TelemetrySession::Services::standard(common, prompts));
    qCInfo(Log::app, "telemetry: started channel=%s test=%s loopback=%s", qPrintable(target.channel.telemetryName()),
           logText(target.isTest), logText(target.loopbackPort.has_value()));
    // Tells the session whether this is a first run. The flag is set by the welcome, so start()
    // has to come before it to see a first run as one.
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
