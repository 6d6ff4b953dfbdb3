/*
 * Reads two environment variables when install() is called and sets at most one hook, which holds
 * a shot either before its compose or before it is taken in.
 */
#include "app/capture/WindowShotParking.h"

#include "platform/log/Log.h"

#include <QFileInfo>
#include <QThread>

namespace kivano::WindowShotParking {

namespace {

void parked(const char* stage)
{
    qCInfo(Log::capture()).noquote() << "parked window shot at" << stage;
}

} // namespace

void install(ToolShotIntake::Environment& environment)
{
    const QString stage = qEnvironmentVariable("KIVANO_TEST_PARK_WINDOW_SHOT");
    const QString gate = qEnvironmentVariable("KIVANO_TEST_PARK_GATE");
    // Without a gate path nothing is held, as the wait could not be ended.
    if (stage == QStringLiteral("compose") && !gate.isEmpty() && !environment.composing) {
        environment.composing = [gate] {
            parked("compose");
            // Polls on the compose's pool thread, so the GUI thread stays free.
            while (!QFileInfo::exists(gate))
                QThread::msleep(20);
        };
    } else if (stage == QStringLiteral("move") && !environment.holdsComposed) {
        environment.holdsComposed = [] {
            parked("move");
            return true;
        };
    }
}

} // namespace kivano::WindowShotParking
