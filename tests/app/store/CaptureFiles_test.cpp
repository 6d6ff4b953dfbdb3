/*
 * Checks the paths CaptureFiles derives from one root folder and the files it makes or finds
 * there. The first test only compares strings, so its root need not exist. The other two work in a
 * temporary home and make the folders first, because reserving a name leaves an empty file on disk
 * and the search for leftovers lists a real folder. Names with a random part are matched by
 * pattern and by asking twice, so no result hangs on a particular id.
 */
#include "app/store/CaptureFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// Written in small letters while the expected paths hold capitals, so a path built from QUuid's
// own text, which is in small letters, would fail.
const QUuid kId = QUuid::fromString(QStringLiteral("{7c1e2b6a-0d3f-4b8e-9a51-2f64c08d13e7}"));

} // namespace

// The layout other copies of the program and earlier releases read: each sidecar in its folder,
// named after the record's id in capitals.
TEST(CaptureFiles, SidecarsAreNamedAfterTheRecordsIdInTheirFolders)
{
    const CaptureFiles files("/data/Kivano");
    const struct {
        QString path;
        const char* expected;
    } cases[] = {
        {files.originalMovie(kId), "/data/Kivano/Originals/7C1E2B6A-0D3F-4B8E-9A51-2F64C08D13E7.mp4"},
        {files.originalImage(kId), "/data/Kivano/Originals/7C1E2B6A-0D3F-4B8E-9A51-2F64C08D13E7.png"},
        {files.editDocument(kId), "/data/Kivano/Annotations/7C1E2B6A-0D3F-4B8E-9A51-2F64C08D13E7.json"},
        {files.poster(kId), "/data/Kivano/Posters/7C1E2B6A-0D3F-4B8E-9A51-2F64C08D13E7.png"},
        {files.recordingsDirectory(), "/data/Kivano/Recordings"},
        {files.indexURL(), "/data/Kivano/index.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, QString::fromUtf8(c.expected));
}

// Two captures taken within one second hold a name each, and a trimmed export waits under a
// hidden name that the launch's clean-up knows.
TEST(CaptureFiles, ANewCaptureHoldsTheFirstFreeNameOfItsTime)
{
    test::TempHome home;
    const CaptureFiles files(home.dataHome() + "/Kivano");
    files.createFolders();
    // 05:07:09 UTC is 14:07:09 in Seoul, nine hours ahead, so the expected names hold only if the
    // time is turned into local time. The zone has to be set before the first reservation.
    qputenv("TZ", "Asia/Seoul");
    const QDateTime takenAt(QDate(2026, 3, 5), QTime(5, 7, 9), Qt::UTC);
    const auto first = files.reserveCapture(takenAt, "png");
    // Same time and same ending: the empty file left by the first call makes the plain name taken,
    // so this one gets " (2)".
    const auto second = files.reserveCapture(takenAt, "png");
    qunsetenv("TZ");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, files.capturesDirectory() + "/Kivano 2026-03-05 at 14.07.09.png");
    EXPECT_EQ(*second, files.capturesDirectory() + "/Kivano 2026-03-05 at 14.07.09 (2).png");
    EXPECT_EQ(QFileInfo(*second).size(), 0) << "held by an empty file";

    const QString trimmed = files.trimmedExport("gif");
    EXPECT_EQ(QFileInfo(trimmed).absolutePath(), files.capturesDirectory());
    // 36 characters are a UUID without braces: 32 hexadecimal digits and four hyphens.
    EXPECT_TRUE(QRegularExpression("^\\.trim-[0-9A-F-]{36}\\.gif$").match(QFileInfo(trimmed).fileName()).hasMatch())
        << trimmed.toStdString();
    EXPECT_NE(files.trimmedExport("gif"), trimmed);
}

// A recording works under hidden names in the recordings folder; the next launch finds what a
// process that ended mid-recording left there by the same names.
TEST(CaptureFiles, ARecordingWorksUnderHiddenNamesTheNextLaunchFinds)
{
    test::TempHome home;
    const CaptureFiles files(home.dataHome() + "/Kivano");
    ASSERT_TRUE(QDir().mkpath(files.recordingsDirectory()));
    const CaptureFiles::RecordingWork work = files.newRecording();
    const QRegularExpression workName("^\\.kivano-recording-[0-9A-F-]{36}\\.(mp4|json)$");
    for (const QString& path : {work.movie, work.sidecar}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), files.recordingsDirectory());
        EXPECT_TRUE(workName.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    }
    // A launch that finds a sidecar has only its path, so the movie's path must follow from that
    // alone.
    EXPECT_EQ(CaptureFiles::recordingMovie(work.sidecar), work.movie);
    EXPECT_NE(files.newRecording().movie, work.movie);

    const QString copy = CaptureFiles::fastStartCopy(work.movie);
    EXPECT_EQ(QFileInfo(copy).absolutePath(), files.recordingsDirectory());
    EXPECT_TRUE(QRegularExpression("^\\.faststart-[0-9A-F-]{36}\\.mp4$").match(QFileInfo(copy).fileName()).hasMatch())
        << copy.toStdString();

    const QDir dir(files.recordingsDirectory());
    // The last two are decoys: one has an unrelated name, the other lacks only the leading dot.
    for (const QString& path : {work.sidecar, copy, dir.filePath("notes.json"), dir.filePath("kivano-recording-a.json")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(work.sidecar, dir.filePath(".kivano-recording-link.json")));
    // The target does not exist, so a search that follows links before listing would miss this
    // entry.
    ASSERT_TRUE(QFile::link("/nowhere", dir.filePath(".faststart-dangling.mp4")));
    EXPECT_EQ(files.recordingSidecars(), QStringList{work.sidecar}) << "a link is never read as a recording";
    QStringList copies = files.fastStartCopies();
    // Sorting makes the order certain: digits and capitals come before the small "d" of
    // "dangling".
    copies.sort();
    EXPECT_EQ(copies, (QStringList{copy, dir.filePath(".faststart-dangling.mp4")}))
        << "a link under a copy's name is cleared too";
}
