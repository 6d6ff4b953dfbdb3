/*
 * Runs background removal on image files in a temporary directory and checks the kind, format,
 * colour space and logging of the outcomes. Removals are asynchronous: removeAll starts them,
 * keeps the event loop turning until the answers have come, and then drains the thread pool to
 * catch extra ones. Answers are expected on the GUI thread, which is why they are collected
 * without a lock. A segmenter can be passed in, so an analysis error can be provoked without a
 * special image.
 */
#include "app/editor/BackgroundRemover.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/SubjectFixtures.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <vector>

namespace kivano {
namespace {

using Kind = BackgroundRemover::Outcome::Kind;

// Messages of the capture log category, while alive.
class CaptureLog {
public:
    CaptureLog()
    {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture and the messages go
        // to a static list, which is why the constructor clears it. While this handler is
        // installed, messages of other categories are dropped, not passed on to the previous
        // handler.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && QByteArray(context.category) == "ai.tamberlin.kivano.capture")
                lines().push_back(text);
        });
    }
    ~CaptureLog() { qInstallMessageHandler(previous_); }
    static std::vector<QString>& lines()
    {
        static std::vector<QString> all;
        return all;
    }

private:
    QtMessageHandler previous_;
};

// `offGuiThread` is sticky: one answer on a wrong thread sets it for the whole batch.
struct Answers {
    std::vector<BackgroundRemover::Outcome> outcomes;
    bool offGuiThread = false;
};

// Starts removals of `paths`, checks none answers before returning, waits for all and for
// the pool to be idle, so a second answer would have arrived too.
Answers removeAll(const std::vector<QString>& paths,
                  const std::shared_ptr<const SubjectSegmenter>& segmenter = SubjectSegmenter::standard())
{
    // Shared with the callbacks, so an answer that comes after the deadline still finds a live
    // object to write to.
    auto answers = std::make_shared<Answers>();
    for (const QString& path : paths)
        BackgroundRemover::removeBackground(
            path,
            [answers](const BackgroundRemover::Outcome& outcome) {
                answers->offGuiThread |= QThread::currentThread() != qApp->thread();
                answers->outcomes.push_back(outcome);
            },
            segmenter);
    // Nothing has run the event loop yet, so an answer here would mean that the callback was
    // called from inside removeBackground.
    EXPECT_TRUE(answers->outcomes.empty());
    const QDeadlineTimer deadline(120'000);
    // The loop has to be turned by hand, since no application loop is running to deliver answers
    // to this thread. It also ends after two minutes, and a caller then sees too few outcomes.
    while (answers->outcomes.size() < paths.size() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThreadPool::globalInstance()->waitForDone(30'000);
    // Work that finished during the wait above may have left events for this thread; this delivers
    // them before the answers are copied.
    QCoreApplication::processEvents();
    return *answers;
}

BackgroundRemover::Outcome removeOne(const QString& path)
{
    const Answers answers = removeAll({path});
    EXPECT_EQ(answers.outcomes.size(), 1u);
    EXPECT_FALSE(answers.offGuiThread);
    // After a timeout there may be no outcome at all; the default one avoids calling front() on an
    // empty vector.
    return answers.outcomes.empty() ? BackgroundRemover::Outcome{} : answers.outcomes.front();
}

class BackgroundRemoverFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // For content that no image encoder would write, such as plain text or a PNG with an added
    // chunk.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(BackgroundRemoverFiles, AnswersOnceOnTheGuiThreadForEveryKindOfFile)
{
    const CaptureLog log;
    QImage blank(240, 160, QImage::Format_RGB32);
    blank.fill(QColor(200, 200, 205));
    const struct {
        const char* name;
        QString path;
        Kind expected;
    } cases[] = {
        {"subject", write("subject.png", test::subjectFixture(test::Backdrop::gradient).image), Kind::image},
        {"blank", write("blank.png", blank), Kind::noSubject},
        {"text", writeBytes("notes.png", "just some words, not an image\n"), Kind::failed},
        {"gone", dir_.filePath("missing.png"), Kind::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BackgroundRemover::Outcome outcome = removeOne(c.path);
        EXPECT_EQ(outcome.kind, c.expected);
        // An image comes with Kind::image and with no other kind.
        EXPECT_EQ(outcome.image.isNull(), c.expected != Kind::image);
    }
    // Unreadable files and finding nothing are not analysis errors.
    EXPECT_TRUE(CaptureLog::lines().empty());
}

TEST_F(BackgroundRemoverFiles, CutOutIsStraightRgbaCroppedToTheSubject)
{
    const test::SubjectFixture fixture = test::subjectFixture(test::Backdrop::flat);
    const BackgroundRemover::Outcome outcome = removeOne(write("flat.png", fixture.image));
    ASSERT_EQ(outcome.kind, Kind::image);
    // This format stores colour not multiplied by alpha, so soft edges keep their full colour.
    EXPECT_EQ(outcome.image.format(), QImage::Format_RGBA8888);
    // The edge of the cut-out may differ from the drawn extent by a few pixels, hence the
    // tolerance of 6.
    EXPECT_NEAR(outcome.image.width(), fixture.extent.width(), 6);
    EXPECT_NEAR(outcome.image.height(), fixture.extent.height(), 6);
    // Corners lie outside the rounded subject.
    EXPECT_EQ(outcome.image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(outcome.image.pixelColor(outcome.image.width() / 2, outcome.image.height() / 2).alpha(), 255);
}

TEST_F(BackgroundRemoverFiles, RgbSourcesKeepTheirColourSpaceOthersGiveSrgb)
{
    const QImage subject = test::subjectFixture(test::Backdrop::flat).image;
    QImage p3 = subject;
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // A gamma of 1 gives the grey image a linear colour space of its own, which must not carry over.
    const QByteArray linearGamma = QByteArray::fromHex("000186a0");
    const QString grey = writeBytes(
        "grey.png", test::pngWithChunk(test::encoded(subject.convertToFormat(QImage::Format_Grayscale8), "PNG"),
                                       "gAMA", linearGamma));
    // Makes sure that the chunk was understood. Without a colour space of its own, the grey file
    // would merely repeat the untagged case.
    ASSERT_TRUE(QImage(grey).colorSpace().isValid());
    const struct {
        const char* name;
        QString path;
        QColorSpace expected;
    } cases[] = {
        {"display p3", write("p3.png", p3), QColorSpace(QColorSpace::DisplayP3)},
        {"grey", grey, QColorSpace(QColorSpace::SRgb)},
        {"untagged", write("plain.png", subject), QColorSpace(QColorSpace::SRgb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BackgroundRemover::Outcome outcome = removeOne(c.path);
        ASSERT_EQ(outcome.kind, Kind::image);
        EXPECT_EQ(outcome.image.colorSpace(), c.expected);
    }
}

TEST_F(BackgroundRemoverFiles, OverlappingRemovalsOfOneFileGiveTheSameCutOut)
{
    const QString path = write("noise.png", test::subjectFixture(test::Backdrop::noise).image);
    // All three are started before the event loop turns, so they can overlap in the pool. State
    // shared between runs would show as differing pixels.
    const Answers answers = removeAll({path, path, path});
    ASSERT_EQ(answers.outcomes.size(), 3u);
    EXPECT_FALSE(answers.offGuiThread);
    for (const BackgroundRemover::Outcome& outcome : answers.outcomes) {
        ASSERT_EQ(outcome.kind, Kind::image);
        EXPECT_EQ(outcome.image, answers.outcomes.front().image);
    }
}

// A segmenter whose analysis always breaks.
class BrokenSegmenter final : public SubjectSegmenter {
public:
    Result cutOut(const QImage&, const std::atomic<bool>&) const override
    {
        // The last field is the reason, which the log line is expected to end with; the two empty
        // ones stand for no result.
        return {Status::failed, {}, {}, QStringLiteral("insufficient memory")};
    }
};

TEST_F(BackgroundRemoverFiles, LogsAnAnalysisErrorWithItsReason)
{
    const CaptureLog log;
    const QString path = write("subject.png", test::subjectFixture(test::Backdrop::flat).image);
    // The outcome is checked only for its kind; the reason is looked for in the log, exactly once.
    const Answers answers = removeAll({path}, std::make_shared<BrokenSegmenter>());
    ASSERT_EQ(answers.outcomes.size(), 1u);
    EXPECT_EQ(answers.outcomes.front().kind, Kind::failed);
    ASSERT_EQ(CaptureLog::lines().size(), 1u);
    EXPECT_EQ(CaptureLog::lines().front(), QStringLiteral("background removal failed: insufficient memory"));
}

} // namespace
} // namespace kivano
