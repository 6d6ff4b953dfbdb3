#include "platform/vision/TextRecognizer.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"
#include "support/TextFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace kivano;
using namespace kivano::test;

TEST(TextRecognizer, ReadsRenderedFixturesAboveTheirAccuracyFloors)
{
    const struct {
        const char* name;
        double floor;
    } floors[] = {{"ui", 0.9}, {"code", 0.9}, {"dark", 0.9}, {"paragraph 2x", 0.9}};
    const QList<TextFixture> fixtures = textFixtures();
    for (const auto& f : floors) {
        const auto fixture = std::find_if(fixtures.begin(), fixtures.end(), [&](const TextFixture& x) { return x.name == f.name; });
        ASSERT_NE(fixture, fixtures.end()) << f.name;
        const TextRecognizer::Result result = TextRecognizer::recognizeSync(fixture->image, fixture->scale);
        EXPECT_TRUE(result.engineAvailable);
        EXPECT_GE(characterAccuracy(fixture->lines, result.text), f.floor) << f.name << ":\n" << result.text.toStdString();
        EXPECT_FALSE(result.text.endsWith(QLatin1Char('\n'))) << f.name;
    }
}

TEST(TextRecognizer, KeepsReadingOrderOfLinesAndColumns)
{
    const TextFixture paragraph = textFixtures().at(3);
    const QString text = TextRecognizer::recognizeSync(paragraph.image, paragraph.scale).text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Drag"))) << text.toStdString();

    // Two columns: each row's label, then its value, then the next row.
    const TextFixture ui = textFixtures().at(0);
    const QStringList rows = TextRecognizer::recognizeSync(ui.image, ui.scale).text.split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 8) << rows.join('|').toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("일반"));
    EXPECT_TRUE(QString(rows[1]).remove(QLatin1Char(' ')).contains(QStringLiteral("클립보드"))) << rows[1].toStdString();
    EXPECT_EQ(rows[6], QStringLiteral("Advanced"));
}

TEST(TextRecognizer, ImagesWithoutTextAndUnreadableFilesGiveNothing)
{
    TempHome home;
    QImage blank(400, 200, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const TextRecognizer::Result empty = TextRecognizer::recognizeSync(blank, 1);
    EXPECT_TRUE(empty.engineAvailable);
    EXPECT_EQ(empty.text, QString());

    const QString garbage = home.path() + "/garbage.png";
    ASSERT_TRUE(writeFile(garbage, "not an image at all"));
    EXPECT_EQ(TextRecognizer::recognizeFileSync(garbage).text, QString());
    EXPECT_EQ(TextRecognizer::recognizeFileSync(home.path() + "/missing.png").text, QString());
}

TEST(TextRecognizer, ReadsAFileAtTheScaleItsResolutionGives)
{
    TempHome home;
    const TextFixture paragraph = textFixtures().at(3);
    const QString path = home.path() + "/paragraph.png";
    ASSERT_TRUE(writeFile(path, encoded(paragraph.image, "png", 144)));
    EXPECT_GE(characterAccuracy(paragraph.lines, TextRecognizer::recognizeFileSync(path).text), 0.9);
}

TEST(TextRecognizer, CompletionsArriveOnceOnTheGuiThread)
{
    const TextFixture ui = textFixtures().at(0);
    int calls = 0;
    int onGuiThread = 0;
    for (int i = 0; i < 3; ++i) {
        TextRecognizer::recognize(ui.image, ui.scale, [&](const TextRecognizer::Result& result) {
            ++calls;
            onGuiThread += QThread::currentThread() == qApp->thread() && !result.text.isEmpty();
        });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 120000));
    QTest::qWait(50);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(onGuiThread, 3);
}

TEST(TextRecognizer, MissingLanguageDataIsReportedApartFromNoText)
{
    QTemporaryDir empty;
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()) + '/');
    TextRecognizer::Result result;
    // A new thread makes its own engine, which reads the variable.
    std::thread([&] { result = TextRecognizer::recognizeSync(textFixtures().at(0).image, 1); }).join();
    if (previous.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", previous);
    EXPECT_FALSE(result.engineAvailable);
    EXPECT_EQ(result.text, QString());
}

namespace {

constexpr char kThreadsChild[] = "KIVANO_TEST_RECOGNITION_THREADS";

} // namespace

// Run by the test below, in a process of its own.
TEST(TextRecognizerThreads, RecognisesAFixture)
{
    if (qEnvironmentVariableIsEmpty(kThreadsChild))
        GTEST_SKIP() << "run by RecognitionsRunOnOneOpenMpThreadWithoutALimitInTheEnvironment";
    const TextFixture ui = textFixtures().at(0);
    std::optional<TextRecognizer::Result> result;
    TextRecognizer::recognize(ui.image, ui.scale, [&](const TextRecognizer::Result& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 120000));
    EXPECT_GE(characterAccuracy(ui.lines, result->text), 0.9) << result->text.toStdString();
}

// The OpenMP runtime comes into the process with Qt, before any code of ours could set a limit.
// Asked to, it tells every thread of each team it starts ("level 1 thread ... affinity ..."); a
// region that runs on its one thread starts no team.
TEST(TextRecognizer, RecognitionsRunOnOneOpenMpThreadWithoutALimitInTheEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    environment.insert(QStringLiteral("OMP_DISPLAY_AFFINITY"), QStringLiteral("true"));
    environment.insert(QString::fromLatin1(kThreadsChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TextRecognizerThreads.*")});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("level 1 thread")) << output.toStdString();
}
