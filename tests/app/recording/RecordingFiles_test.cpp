/*
 * Recreates on a real store in a temporary home what a kill leaves behind, then asks for
 * leftovers, in an order that matters: the names are reserved, the movie is written and finished,
 * and the store adopts it before the scan runs.
 */
#include "app/recording/RecordingFiles.h"
#include "app/store/CaptureStore.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/CapturedOutput.h"
#include "support/QtPrinters.h"
#include "support/MovieFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kivano;

// A launch after a kill between adding the recording's record and removing its sidecar: the
// sidecar goes, the movie stays, and nothing else is touched or complained of.
TEST(RecordingFiles, ASidecarLeftBesideAnIndexedRecordingGoesQuietly)
{
    test::TempHome home;
    NotificationCenter center;
    CaptureStore::Environment environment;
    environment.notifications = &center;
    CaptureStore store(home.dataHome() + "/Kivano", environment);
    const auto files = RecordingFiles::reserve(store, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), 160,
                                               QStringLiteral("Editor"), RecordingFormat::mp4);
    ASSERT_TRUE(files);
    ASSERT_TRUE(test::writeRecording(files->movie(), 1));
    InProcessMediaCalls media;
    ASSERT_EQ(files->finish(media), files->reserved());
    store.intake().adoptUnindexedCaptures(media);
    // Shows that the movie got its record; without one, the checks below would be about an
    // unindexed recording instead.
    ASSERT_EQ(store.items().size(), 1);

    QList<RecordingFiles::Leftover> found;
    QStringList logged;
    {
        // The inner scope limits the capture to the scan's own output, and the lines are copied
        // out before the capturing object is destroyed.
        test::LoggedLines lines;
        found = RecordingFiles::leftovers(store);
        logged = lines.lines();
    }
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(logged, QStringList());
    EXPECT_FALSE(QFile::exists(files->sidecar()));
    EXPECT_TRUE(QFile::exists(files->reserved()));
}
