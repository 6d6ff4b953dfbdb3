#include "platform/log/Log.h"
#include "platform/media/FFmpegLog.h"
#include "platform/media/MovieClock.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace kivano;

// At the default level the program's own lines show with their category, and debug lines of
// any category (the program's, Qt's, a library's) do not.
TEST(Log, DefaultLevelShowsInformationAndNoDebugLines)
{
    Log::install();
    const QByteArray written = test::stderrOf([] {
        qCDebug(Log::app) << "app debug";
        qDebug() << "library debug";
        QLoggingCategory qtCategory("qt.some.module");
        qCDebug(qtCategory) << "qt debug";
        qCInfo(Log::capture).noquote() << "capture saved";
    });
    EXPECT_EQ(written, QByteArray("ai.tamberlin.kivano.capture: capture saved\n"));
}

// Looking for a movie's sound output without a sound server is no news to the user; other
// warnings still show.
TEST(Log, NoWordOfAMissingSoundServer)
{
    Log::install();
    qputenv("PULSE_SERVER", "unix:/nonexistent/kivano-test-pulse");
    const QByteArray written = test::stderrOf([] {
        EXPECT_FALSE(MovieClock::make(true)->hasSound());
        qWarning() << "a warning";
    });
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(written, QByteArray("default: a warning\n"));
}

// A recording's encoder statistics and muxer notes are FFmpeg information; its errors still show.
TEST(Log, FFmpegSpeaksOnlyOfErrors)
{
    Log::install();
    FFmpegLog::install();
    const QByteArray written = test::stderrOf([] {
        av_log(nullptr, AV_LOG_INFO, "Starting second pass\n");
        av_log(nullptr, AV_LOG_WARNING, "a warning\n");
        av_log(nullptr, AV_LOG_ERROR, "an error\n");
    });
    EXPECT_EQ(written, QByteArray("an error\n"));
}
