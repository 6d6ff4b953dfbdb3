/*
 * Runs one table of media calls against two MediaCalls objects, the one from
 * MediaCalls::unavailable() and the one the program uses, and expects the same failures from both.
 * Each row turns its call's result into a string, so calls with quite different return types share
 * one comparison. The input is a real movie written to a temporary home, which rules out a bad
 * file as the cause of a failure. The recognition calls answer through a callback, so a helper
 * runs the event loop to collect their answers.
 */
#include "platform/module/MediaCalls.h"
#include "platform/module/MediaModule.h"
#include "platform/screens/Screens.h"
#include "support/MovieFixtures.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// The reason expected from mixIfNeeded, faststart, makeScreenRecorder, standardSegmenter and
// exportMovie; the rows for the other calls do not look for it.
const QString kUnavailable = QStringLiteral("the media module could not be loaded");

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// How a recognition answered: never before the call returns, once afterwards, on the GUI thread.
QString recognition(const std::function<void(TextRecognizer::Completion)>& recognize)
{
    // The callback appends to this local list by reference, so an answer has to arrive before this
    // function returns.
    QStringList answers;
    recognize([&](const TextRecognizer::Result& result) {
        answers.append(QStringLiteral("text '%1', engine unavailable %2, GUI thread %3")
                           .arg(result.text, yesNo(result.engine == TextRecognizer::Engine::unavailable),
                                yesNo(QThread::currentThread() == qApp->thread())));
    });
    // Checked before any event is processed: an entry here means the callback ran inside the call
    // itself, where a caller may not be ready for it.
    if (!answers.isEmpty())
        return QStringLiteral("answered before returning");
    // Several rounds, because a queued answer may itself need another pass of the event loop, and
    // because a second, unwanted answer then has time to show up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Two answers come out joined by " | " and none gives an empty string; neither matches the
    // expected text, so this one comparison also checks that there was exactly one answer.
    return answers.join(QStringLiteral(" | "));
}

} // namespace

// Without the media module every call answers as its own failure, whatever the file holds: a movie
// that plays is neither read nor copied, and the calls that give a reason say the module is
// missing. The program's calls answer so when no module lies beside the program, as here.
TEST(UnavailableMediaCalls, EachCallAnswersAsItsOwnFailure)
{
    TempHome home;
    const QString movie = home.path() + "/movie.mp4";
    MovieSpec spec;
    spec.frames = colourRun(spec.size, 10, 0, 0.1);
    ASSERT_TRUE(writeMovie(movie, spec));
    const QString copy = home.path() + "/copy.mp4";
    const std::atomic<bool> notCancelled = false;

    // The lambdas capture the movie, the paths and the spec by reference; these are declared above
    // the table and so outlive its use in the loop below.
    const struct {
        const char* call;
        std::function<QString(MediaCalls&)> answer;
        QString expected;
    } cases[] = {
        {"readsMovies", [](MediaCalls& m) { return yesNo(m.readsMovies()); }, "no"},
        {"mixIfNeeded", [&](MediaCalls& m) { return m.mixIfNeeded(movie, std::nullopt).value_or("none"); }, kUnavailable},
        {"openFrameSampler", [&](MediaCalls& m) { return yesNo(m.openFrameSampler(movie, 0) != nullptr); }, "no"},
        {"makeGif",
         [&](MediaCalls& m) {
             // A failure is compared through its description, so the row expects the text for
             // cannotWrite and not the missing module as the reason.
             const auto made = m.makeGif({movie, home.path() + "/movie.gif"});
             return made ? QStringLiteral("made") : GIFMaker::description(made.error());
         },
         GIFMaker::description(GIFMaker::GIFError::cannotWrite)},
        {"estimateGif",
         [&](MediaCalls& m) { return yesNo(m.estimateGif(movie, 0, 1, 10, 0, nullptr).has_value()); }, "no"},
        {"gifDuration", [&](MediaCalls& m) { return QString::number(m.gifDuration(movie)); }, "0"},
        {"posterFrame", [&](MediaCalls& m) { return yesNo(m.posterFrame(movie).isNull()); }, "yes"},
        {"makeMovieClock", [](MediaCalls& m) { return yesNo(m.makeMovieClock(true) != nullptr); }, "no"},
        {"openMovieDecoder", [&](MediaCalls& m) { return yesNo(m.openMovieDecoder(movie) != nullptr); }, "no"},
        {"probeMovie", [&](MediaCalls& m) { return yesNo(m.probeMovie(movie).has_value()); }, "no"},
        {"faststart",
         [&](MediaCalls& m) {
             // Three results in one string: the return value, the reason written through the
             // pointer, and whether a file was left at the copy path. exportMovie writes to the
             // same path, so a file left here would spoil its answer too.
             QString error;
             const bool copied = m.faststart(movie, copy, &error, std::nullopt);
             return QStringLiteral("%1: %2, left %3").arg(yesNo(copied), error, yesNo(QFile::exists(copy)));
         },
         "no: " + kUnavailable + ", left no"},
        {"makeScreenRecorder",
         [&](MediaCalls& m) {
             const auto made = m.makeScreenRecorder(Screen(), QRectF(0, 0, 64, 48), {}, home.path() + "/recording.mp4", {});
             return made ? QStringLiteral("made") : made.error().description();
         },
         ScreenRecorder::RecorderError{ScreenRecorder::RecorderError::Kind::writer, kUnavailable}.description()},
        {"streamNow",
         [](MediaCalls& m) {
             // The stream's clock is CLOCK_MONOTONIC, which is the steady clock's.
             const qint64 before = QDeadlineTimer::current().deadlineNSecs();
             const qint64 now = m.streamNow();
             return yesNo(before <= now && now <= QDeadlineTimer::current().deadlineNSecs());
         },
         "yes"},
        {"microphoneAvailable", [](MediaCalls& m) { return yesNo(m.microphoneAvailable()); }, "no"},
        {"standardSegmenter",
         [&](MediaCalls& m) {
             // The segmenter itself is still handed out, since it is dereferenced here without a
             // check; the failure shows when it is asked to cut.
             const SubjectSegmenter::Result cut = m.standardSegmenter()->cutOut(spec.frames.first().image, notCancelled);
             return QStringLiteral("%1: %2").arg(yesNo(cut.status == SubjectSegmenter::Status::failed), cut.error);
         },
         "yes: " + kUnavailable},
        {"recognizeImage",
         [&](MediaCalls& m) {
             return recognition([&](auto done) { m.recognizeImage(spec.frames.first().image, std::move(done)); });
         },
         "text '', engine unavailable yes, GUI thread yes"},
        {"recognizeFile",
         [&](MediaCalls& m) { return recognition([&](auto done) { m.recognizeFile(movie, std::move(done)); }); },
         "text '', engine unavailable yes, GUI thread yes"},
        {"exportMovie",
         [&](MediaCalls& m) {
             VideoExporter::Request request;
             request.from = movie;
             request.end = 1;
             request.to = copy;
             const auto exported = m.exportMovie(request);
             if (exported)
                 return QStringLiteral("exported");
             return QStringLiteral("%1: %2, left %3")
                 .arg(yesNo(exported.error().kind == VideoExporter::ExportError::Kind::failed), exported.error().reason,
                      yesNo(QFile::exists(copy)));
         },
         "yes: " + kUnavailable + ", left no"},
    };

    const std::unique_ptr<MediaCalls> unavailable = MediaCalls::unavailable();
    // The second pointer is to the program's own calls, which the unique_ptr does not own. Both go
    // through the same table, so the two ways of being unavailable cannot come to differ
    // unnoticed.
    for (MediaCalls* calls : {unavailable.get(), &MediaModule::calls()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.call);
            EXPECT_EQ(c.answer(*calls).toStdString(), c.expected.toStdString());
        }
    }
}
