/*
 * Turns telemetry records into the JSON body of one batch request. batch() wraps the records with
 * the API key and calls properties() for the part that describes the install and the event. Qt
 * strings pass through text() because the JSON library takes standard strings.
 */
#include "core/install/TelemetryBody.h"

namespace kivano::TelemetryBody {

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

} // namespace

nlohmann::json properties(const TelemetryRecord& record)
{
    const TelemetryCommon& common = record.common;
    return {
        {"distinct_id", text(record.distinctID)},
        {"$process_person_profile", false},
        {"$geoip_disable", true},
        {"schema_version", TelemetryCommon::schemaVersion},
        {"product", TelemetryCommon::product},
        {"app_version", text(common.appVersion)},
        {"channel", text(common.channel.telemetryName())},
        {"os", TelemetryCommon::os},
        {"os_major", common.osMajor},
        {"locale", text(TelemetryText::of(common.locale))},
        {"is_test", common.isTest},
        {"install_age", text(TelemetryText::of(record.installAge))},
        {"login_item", text(TelemetryText::of(record.event.loginItem))},
    };
}

QByteArray batch(const QString& apiKey, const QList<TelemetryRecord>& records)
{
    // Made an array explicitly so that an empty record list is written as [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const TelemetryRecord& record : records) {
        list.push_back({
            {"event", text(record.event.name())},
            {"timestamp", text(record.timestamp.toUTC().toString(Qt::ISODate))},
            {"uuid", text(record.uuid.toString(QUuid::WithoutBraces).toLower())},
            {"properties", properties(record)},
        });
    }
    const nlohmann::json body = {{"api_key", text(apiKey)}, {"batch", std::move(list)}};
    // dump() throws on text that is not valid UTF-8; the caller then gets an empty array, which no
    // written body can equal.
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

} // namespace kivano::TelemetryBody
