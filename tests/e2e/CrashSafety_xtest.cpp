// The program killed at random moments while it saves full-screen captures of a 3840 x 2160
// screen, and asked to stop while a save is under way. Run longer with KIVANO_CRASH_CAPTURES
// (bench/crash_safety.sh runs 50).

#include "RunningKivano.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace kivano::test;

namespace {

const XSessionOptions kScreen{.width = 3840, .height = 2160};

int capturesToTake()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("KIVANO_CRASH_CAPTURES", &ok);
    return ok && wanted > 0 ? wanted : 10;
}

QString storeRoot(const TempHome& home)
{
    return home.dataHome() + "/Kivano";
}

// The file names the index lists; fails the test when the index cannot be read.
QSet<QString> indexedNames(const QString& root)
{
    QFile file(root + "/index.json");
    if (!file.exists())
        return {};
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isArray());
    QSet<QString> names;
    for (const QJsonValue& record : document.array())
        names.insert(record.toObject().value("fileName").toString());
    return names;
}

// What a launch must leave: a readable index, no empty reserved file, no leftover temporary,
// and every capture file named by a record.
void expectConsistent(const QString& root)
{
    const QSet<QString> named = indexedNames(root);
    const QDir captures(root + "/Captures");
    for (const QFileInfo& entry : captures.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        SCOPED_TRACE(entry.fileName().toStdString());
        EXPECT_FALSE(entry.fileName().startsWith('.'));
        EXPECT_GT(entry.size(), 0);
        EXPECT_TRUE(named.contains(entry.fileName()));
    }
    EXPECT_TRUE(QDir(root).entryList({".kivano-part-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The number a launch's log line gives, as in "store: adopted 2 capture files ...".
int loggedCount(const QByteArray& log, const QByteArray& prefix)
{
    const qsizetype at = log.indexOf(prefix);
    return at < 0 ? 0 : log.mid(at + prefix.size()).split(' ').value(0).toInt();
}

void pressFullScreenKey()
{
    ASSERT_EQ(runTool({"xdotool", "key", "ctrl+shift+3"}).exitCode, 0);
}

} // namespace

TEST(CrashSafety, KilledAtRandomWhileSavingLosesNothing)
{
    startXApplication(kScreen);
    TempHome home;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const QDir captures(storeRoot(home) + "/Captures");
    int kills = 0, adopted = 0, emptied = 0;
    for (int taken = 0; taken < capturesToTake(); ++kills) {
        RunningKivano kivano;
        ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
        expectConsistent(storeRoot(home));
        adopted += loggedCount(kivano.log(), "store: adopted ");
        emptied += loggedCount(kivano.log(), "store: removed ");
        const int presses = 1 + int(random.bounded(3));
        for (int press = 0; press < presses; ++press, ++taken) {
            // Each kill lands somewhere between the name's reservation and a while after indexing.
            const qsizetype files = captures.entryList(QDir::Files).size();
            pressFullScreenKey();
            waitUntil([&] { return captures.entryList(QDir::Files).size() > files; }, 5000);
            waitUntil([] { return false; }, int(random.bounded(400)));
        }
        ::kill(pid_t(kivano.pid()), SIGKILL);
        ASSERT_TRUE(kivano.process().waitForFinished(5000));
    }
    RunningKivano last;
    ASSERT_TRUE(last.waitForLaunch()) << last.log().toStdString();
    expectConsistent(storeRoot(home));
    adopted += loggedCount(last.log(), "store: adopted ");
    emptied += loggedCount(last.log(), "store: removed ");
    const qsizetype indexed = indexedNames(storeRoot(home)).size();
    EXPECT_GT(indexed, 0) << "some of the captures were made before a kill";
    std::cout << capturesToTake() << " key presses, " << kills << " kills: " << indexed << " captures indexed, "
              << adopted << " adopted after a kill, " << emptied << " empty reservations removed\n";
}

TEST(CrashSafety, StopSignalDuringASaveStillIndexesTheCapture)
{
    startXApplication(kScreen);
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch()) << kivano.log().toStdString();
    const QDir captures(storeRoot(home) + "/Captures");
    pressFullScreenKey();
    // Stop as soon as the capture's name is reserved, while its picture is being written.
    QString reserved;
    for (int polls = 0; reserved.isEmpty() && polls < 20000; ++polls) {
        reserved = captures.entryList(QDir::Files).value(0);
        if (reserved.isEmpty())
            QThread::usleep(500);
    }
    ASSERT_FALSE(reserved.isEmpty()) << kivano.log().toStdString();
    ::kill(pid_t(kivano.pid()), SIGTERM);
    ASSERT_TRUE(kivano.process().waitForFinished(10000));
    EXPECT_EQ(kivano.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivano.process().exitCode(), 0);
    EXPECT_TRUE(indexedNames(storeRoot(home)).contains(reserved)) << kivano.log().toStdString();
    EXPECT_GT(QFileInfo(captures.filePath(reserved)).size(), 0);
}
