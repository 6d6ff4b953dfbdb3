#pragma once

#include "core/install/TelemetryRecord.h"

#include <QByteArray>
#include <QList>
#include <nlohmann/json.hpp>

namespace kivano::TelemetryBody {

// The 13 properties a record is sent with.
nlohmann::json properties(const TelemetryRecord& record);
// {"api_key": ..., "batch": [...]} as compact JSON with every object's keys sorted; empty when
// it cannot be written.
QByteArray batch(const QString& apiKey, const QList<TelemetryRecord>& records);

} // namespace kivano::TelemetryBody
