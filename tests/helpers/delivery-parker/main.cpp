// kivano-delivery-parker <store folder> <mp4|gif> <step>: records a one-second movie with two
// sound tracks into that store, delivers it, and on reaching the step (remuxed, moved, mixed,
// posterWritten, gifWritten, originalKept) prints "parked" and waits there until it is killed.
#include "app/recording/RecordingDelivery.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/MovieFixtures.h"

#include <QApplication>
#include <cstdio>
#include <unistd.h>

using namespace kivano;
using Step = RecordingDelivery::Services::Step;

// Exits with 64 for missing arguments or an unknown step, and with 1 when no files could be
// reserved or the movie not written. A delivery that never meets the chosen step prints
// "delivered" and quits instead of parking.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 64;
    const QMap<QString, Step> steps{{"remuxed", Step::remuxed}, {"moved", Step::moved}, {"mixed", Step::mixed},
                                    {"posterWritten", Step::posterWritten}, {"gifWritten", Step::gifWritten},
                                    {"originalKept", Step::originalKept}};
    const QString stepName = QString::fromLocal8Bit(argv[3]);
    // Checked here because value() on an unknown name would quietly return a default Step.
    if (!steps.contains(stepName))
        return 64;
    // Anything other than "gif" is taken as mp4.
    const RecordingFormat format = qstrcmp(argv[2], "gif") == 0 ? RecordingFormat::gif : RecordingFormat::mp4;
    NotificationCenter center;
    CaptureStore::Environment environment;
    // The store's environment holds a plain pointer, so the center is declared before the store
    // and destroyed after it.
    environment.notifications = &center;
    CaptureStore store(QString::fromLocal8Bit(argv[1]), environment);
    const auto files = RecordingFiles::reserve(store, QDateTime::currentDateTime(), 160, QStringLiteral("Editor"), format);
    // A GIF carries no sound, so its source movie is written without tracks.
    const int soundTracks = format == RecordingFormat::gif ? 0 : 2;
    if (!files || !test::writeRecording(files->movie(), soundTracks))
        return 1;

    InProcessMediaCalls media;
    RecordingDelivery::Services services{store, media, [](const QString&, const QString&, double) {},
                                         [] { return false; }, [](const QUuid&) {}};
    services.reached = [parkAt = steps.value(stepName)](Step step) {
        if (step != parkAt)
            return;
        std::printf("parked\n");
        // Output to a pipe is buffered, and a killed process never flushes it; without this the
        // reader would not see "parked".
        std::fflush(stdout);
        // pause() returns after a handled signal, hence the loop. The callback never returns, so
        // delivery goes no further than this step.
        for (;;)
            ::pause();
    };
    RecordingDelivery::deliver(services, ScreenRecorder::Result{files->movie(), 1.0, QSize(320, 240), 10, soundTracks},
                               *files, format, QSizeF(160, 120), QStringLiteral("Editor"), [] {
                                   std::printf("delivered\n");
                                   std::fflush(stdout);
                                   QCoreApplication::quit();
                               });
    return app.exec();
}
