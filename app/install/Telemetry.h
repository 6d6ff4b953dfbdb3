#pragma once

#include "core/install/TelemetryAvailability.h"

#include <QByteArray>
#include <optional>

namespace kivano {

class LoginItemPrompts;
class TelemetrySession;

// The entry points of usage statistics: the launch, the settings switch and the quit.
namespace Telemetry {

// Worked out by `start()`; a development build until then.
const TelemetryAvailability& availability();
// The one live session; null until `start()` made one, and for the whole run when statistics
// are not available.
TelemetrySession* session();

// Once, after the single-instance check: works out the availability and begins the session, or
// logs why not. The session's first-run choice is that of `prompts`.
void start(const LoginItemPrompts& prompts);
// The settings switch.
void setSending(bool on);
// At quit: settles a first-run choice still open and stops sending.
void end();

// A flag as the usage-statistics log lines write it: "true" or "false".
const char* logText(bool value);

// The deployment's analytics configuration: "<app folder>/share/kivano/analytics.json" when
// there is one, else the disabled copy built into the program.
std::optional<QByteArray> configurationData();

} // namespace Telemetry

} // namespace kivano
