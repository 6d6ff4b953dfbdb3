#include "platform/vision/TextRecognizer.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"
#include "support/QtPrinters.h"
#include "support/TextFixtures.h"
#include "support/XSession.h"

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
        const TextRecognizer::Result result = TextRecognizer::recognizeSync(fixture->image);
        EXPECT_EQ(result.engine, TextRecognizer::Engine::ready);
        EXPECT_GE(characterAccuracy(fixture->lines, result.text), f.floor) << f.name << ":\n" << result.text.toStdString();
        EXPECT_FALSE(result.text.endsWith(QLatin1Char('\n'))) << f.name;
    }
}

namespace {

// What the `tesseract` command (Korean and English, its defaults) reads on each picture, in one
// process: it reads a list of files as the pages of one document.
QStringList commandReadings(const QList<TextFixture>& pictures)
{
    QTemporaryDir folder;
    QStringList paths;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        paths.append(folder.filePath(QStringLiteral("picture%1.png").arg(i)));
        if (!pictures[i].image.save(paths.last()))
            return {};
    }
    const QString list = folder.filePath(QStringLiteral("pages.txt"));
    if (!writeFile(list, paths.join(QLatin1Char('\n')).toUtf8() + '\n'))
        return {};
    if (!requireTool(QStringLiteral("tesseract")))
        return {};
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    command.setProcessEnvironment(environment);
    command.start(QStringLiteral("tesseract"), {list, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("kor+eng")});
    if (!command.waitForFinished(300000))
        return {};
    QStringList pages = QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\f'));
    for (QString& page : pages)
        page = page.trimmed();
    return pages.first(std::min(pages.size(), pictures.size()));
}

} // namespace

// Lines of Korean, English and both, at the sizes of small, body and title text and between: each
// read exactly, every Korean word whole and no blank the picture lacks. The command's reading of
// the same picture is shown beside a wrong one.
TEST(TextRecognizer, ReadsLinesExactly)
{
    const char* const table[] = {
        "화면 캡처 도구",
        "스크린샷을 클립보드에 복사했습니다",
        "오늘 회의는 오후 3시에 시작합니다.",
        "설정 열기",
        "녹화 중지 후 저장",
        "한국어와 영어를 함께 읽습니다",
        "Play sound after capture",
        "The build finished in 42 seconds.",
        "파일 이름: Kivano 2024-05-01",
        "Kivano 설정 열기",
        "스크린샷 12장을 저장했습니다",
        "Open Kivano 환경설정",
        // Once read "et 019 English 혼합" and "St=t0] 9} English 혼합" (the command: "한국어와 08115 혼합").
        "한국어와 English 혼합",
        // Two lines, the blank between the Korean words once lost at 24 px.
        "스크린샷 한국어와\nEnglish",
    };
    QList<TextFixture> pictures;
    QList<int> sizes;
    const auto add = [&](const char* text, int pixels) {
        pictures.append(linesFixture(QString::fromUtf8(text).split(QLatin1Char('\n')), pixels));
        sizes.append(pixels);
    };
    for (const int pixels : {16, 20, 24, 44}) {
        for (const char* text : table)
            add(text, pixels);
    }
    // Sizes where one of the two readings of a page loses the blank between the Korean words, and
    // not always the less confident one.
    for (const int pixels : {14, 19, 21, 29})
        add("스크린샷 한국어와\nEnglish", pixels);
    const QStringList command = commandReadings(pictures);
    ASSERT_EQ(command.size(), pictures.size()) << "the tesseract command did not read the pages";
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const std::string expected = pictures[i].lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(TextRecognizer::recognizeSync(pictures[i].image).text.toStdString(), expected)
            << sizes[i] << " px; the command read \"" << command[i].toStdString() << '"';
    }
}

TEST(TextRecognizer, KeepsReadingOrderOfLinesAndColumns)
{
    const TextFixture paragraph = textFixtures().at(3);
    const QString text = TextRecognizer::recognizeSync(paragraph.image).text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Drag"))) << text.toStdString();

    // Two columns: each row's label, then its value, then the next row.
    const TextFixture ui = textFixtures().at(0);
    const QStringList rows = TextRecognizer::recognizeSync(ui.image).text.split(QLatin1Char('\n'));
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
    const TextRecognizer::Result empty = TextRecognizer::recognizeSync(blank);
    EXPECT_EQ(empty.engine, TextRecognizer::Engine::ready);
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
        TextRecognizer::recognize(ui.image, [&](const TextRecognizer::Result& result) {
            ++calls;
            onGuiThread += QThread::currentThread() == qApp->thread() && !result.text.isEmpty();
        });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 120000));
    QTest::qWait(50);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(onGuiThread, 3);
}

// A process that read a picture on the recogniser's threads and quit says nothing of leaked
// dictionaries on its way out: the engines end before the process does. Left to the threads'
// own teardown they raced the exit and lost about two times in three, so it runs three times.
TEST(TextRecognizer, AProcessThatReadAndQuitEndsItsEnginesFirst)
{
    const QString helper = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/ocr-and-quit/kivano-ocr-and-quit");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(helper);
        ASSERT_TRUE(process.waitForFinished(120000)) << helper.toStdString();
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("화면 캡처 도구"));
        const QByteArray errors = process.readAllStandardError();
        EXPECT_FALSE(errors.contains("LEAK")) << errors.toStdString();
    }
}

TEST(TextRecognizer, MissingLanguageDataIsReportedApartFromNoText)
{
    QTemporaryDir empty;
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()) + '/');
    TextRecognizer::Result result;
    // A new thread makes its own engine, which reads the variable.
    std::thread([&] { result = TextRecognizer::recognizeSync(textFixtures().at(0).image); }).join();
    if (previous.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", previous);
    EXPECT_EQ(result.engine, TextRecognizer::Engine::noLanguageData);
    EXPECT_EQ(result.text, QString());
}

// The OpenMP runtime comes into the process with Qt, before any code of ours could set a limit.
// Asked to, it tells every thread of each team it starts ("level 1 thread ... affinity ..."); a
// region that runs on its one thread starts no team.
TEST(TextRecognizer, RecognitionsRunOnOneOpenMpThreadWithoutALimitInTheEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    environment.insert(QStringLiteral("OMP_DISPLAY_AFFINITY"), QStringLiteral("true"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers/ocr-and-quit/kivano-ocr-and-quit"),
                {QStringLiteral("screen")});
    ASSERT_TRUE(child.waitForFinished(180000));
    EXPECT_EQ(child.exitCode(), 0);
    const TextFixture ui = textFixtures().at(0);
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_GE(characterAccuracy(ui.lines, text), 0.9) << text.toStdString();
    const QByteArray errors = child.readAllStandardError();
    EXPECT_FALSE(errors.contains("level 1 thread") || text.contains(QStringLiteral("level 1 thread"))) << errors.toStdString();
}
