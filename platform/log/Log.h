#pragma once

#include <QLoggingCategory>

namespace kivano {

// The program's two loggers, subsystem "ai.tamberlin.kivano", categories "app" and "capture".
// Messages are lower-case English and never carry the content of captures.
namespace Log {
const QLoggingCategory& app();
const QLoggingCategory& capture();
// Sends every message to stderr and to syslog, which the journal collects, and leaves debug
// lines out; FFmpeg's own messages only from error level up. Called once from main.
void install();
} // namespace Log

} // namespace kivano

