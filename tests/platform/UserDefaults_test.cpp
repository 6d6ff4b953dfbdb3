/*
 * Exercises a key-value store that keeps one JSON file per domain. A lookup takes the stored value
 * first, then the registered default, then zero or no value, and it notices when the file has
 * changed on disk; the tests rely on this when they write the file behind the store's back. Two
 * kinds of trouble are kept apart: a damaged file is set aside and replaced at the next write,
 * while one that cannot be read blocks writing and stays as it is.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileFaults.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using kivano::UserDefaults;
using nlohmann::json;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each starts in a fresh home, in place before
    // the test body creates its first UserDefaults.
    kivano::test::TempHome home;

    // Goes straight to the file, past the store, as an editor would.
    void writeFile(const UserDefaults& defaults, const QByteArray& text)
    {
        QFile file(defaults.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // A later modification time than the last read, so the change is noticed.
        QThread::msleep(5);
    }
};

} // namespace

TEST_F(UserDefaultsTest, FileLivesUnderConfigFolderPerDomain)
{
    UserDefaults stable("ai.tamberlin.kivano");
    UserDefaults beta("ai.tamberlin.kivano.beta");
    EXPECT_EQ(stable.filePath(), home.configHome() + "/ai.tamberlin.kivano.json");
    ASSERT_TRUE(beta.set("historyDays", 3));
    EXPECT_EQ(beta.integerFor("historyDays"), 3);
    EXPECT_EQ(stable.integerFor("historyDays"), 0);
    // Reading a missing value does not create the domain's file.
    EXPECT_FALSE(QFile::exists(stable.filePath()));
}

TEST_F(UserDefaultsTest, TypedReadsOfStoredValues)
{
    UserDefaults d("test.domain");
    writeFile(d, R"({"b1": true, "b2": 2, "b3": "YES", "b4": "0", "b5": "no", "b6": [1],
                     "i1": 42, "i2": 7.9, "i3": true, "i4": " 12abc", "i5": "abc", "i6": 1e300, "i7": {},
                     "s1": "text", "s2": 5, "s3": true,
                     "a1": [1, 2], "a2": {"k": 1},
                     "d1": {"k": 1}, "d2": [1],
                     "data": {"$data": "aGVsbG8="}, "badData": {"$data": "***"}})");
    // The bool and the integer of one value are worked out separately. "YES" is true but has no
    // leading digits, so its integer is 0; " 12abc" skips the blank and stops at the letter,
    // giving 12; 7.9 is cut to 7. 1e300 is not zero, hence true, yet it does not fit a qint64 and
    // reads as 0. Arrays and objects give false and 0.
    const struct {
        const char* key;
        bool b;
        qint64 i;
    } numbers[] = {
        {"b1", true, 1},  {"b2", true, 2},   {"b3", true, 0},  {"b4", false, 0}, {"b5", false, 0},
        {"b6", false, 0}, {"i1", true, 42},  {"i2", true, 7},  {"i3", true, 1},  {"i4", true, 12},
        {"i5", false, 0}, {"i6", true, 0},   {"i7", false, 0}, {"missing", false, 0},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(d.boolFor(c.key), c.b) << c.key;
        EXPECT_EQ(d.integerFor(c.key), c.i) << c.key;
    }
    EXPECT_EQ(d.stringFor("s1"), QString("text"));
    // A number is turned into text, a boolean is not.
    EXPECT_EQ(d.stringFor("s2"), QString("5"));
    EXPECT_FALSE(d.stringFor("s3").has_value());
    EXPECT_TRUE(d.arrayFor("a1").has_value());
    EXPECT_FALSE(d.arrayFor("a2").has_value());
    EXPECT_TRUE(d.dictionaryFor("d1").has_value());
    EXPECT_FALSE(d.dictionaryFor("d2").has_value());
    // Binary data is stored as an object whose $data key holds base64. Such an object is no
    // dictionary to the reader, and an ordinary one is no data; base64 that does not decode gives
    // no value.
    EXPECT_EQ(d.dataFor("data"), QByteArray("hello"));
    EXPECT_FALSE(d.dataFor("badData").has_value());
    EXPECT_FALSE(d.dataFor("d1").has_value());
    EXPECT_FALSE(d.dictionaryFor("data").has_value());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsStandBehindStoredValues)
{
    UserDefaults d("test.domain");
    d.registerDefaults({{"playSound", true}, {"historyDays", 7}});
    EXPECT_TRUE(d.boolFor("playSound"));
    // hasStoredValue looks past the registered defaults, so it tells a user's choice from a
    // default that reads the same.
    EXPECT_FALSE(d.hasStoredValue("playSound"));
    // A stored false must win over a default of true: what counts is that a value is stored, not
    // whether it is true.
    ASSERT_TRUE(d.set("playSound", false));
    EXPECT_FALSE(d.boolFor("playSound"));
    ASSERT_TRUE(d.remove("playSound"));
    EXPECT_TRUE(d.boolFor("playSound"));
    EXPECT_EQ(d.integerFor("historyDays"), 7);
}

TEST_F(UserDefaultsTest, HandEditsAreSeen)
{
    UserDefaults d("test.domain");
    ASSERT_TRUE(d.set("gifFPS", 15));
    // Keeps the modification times of the two writes apart; with equal times the edit could pass
    // for the content already known.
    QThread::msleep(5);
    writeFile(d, R"({"gifFPS": 30})");
    EXPECT_EQ(d.integerFor("gifFPS"), 30);
}

TEST_F(UserDefaultsTest, DamagedFileReadsEmptyAndIsSetAsideBeforeOverwrite)
{
    // Three kinds of damage: JSON cut off in the middle, valid JSON whose top level is no object,
    // and bytes that are not text.
    for (const QByteArray& damaged : {QByteArray(R"({"historyDays": 3, "gifW)"), QByteArray("[1, 2]"),
                                      QByteArray("\xff\xfe garbage")}) {
        // Each round starts with an empty folder, so that exactly one file set aside can be
        // expected.
        QDir(home.configHome()).removeRecursively();
        QDir().mkpath(home.configHome());
        UserDefaults d("test.domain");
        d.registerDefaults({{"historyDays", 7}});
        writeFile(d, damaged);
        EXPECT_EQ(d.integerFor("historyDays"), 7);

        ASSERT_TRUE(d.set("playSound", false));
        const QStringList aside = QDir(home.configHome()).entryList({"test.domain.json.damaged-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(home.configHome() + "/" + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy is byte for byte what was there, so a user can still recover values by hand.
        EXPECT_EQ(kept.readAll(), damaged);
        EXPECT_FALSE(d.boolFor("playSound"));
        // Nothing is salvaged from the damaged text: the 3 in the first sample does not come back,
        // and the default of 7 holds after the rewrite too.
        EXPECT_EQ(d.integerFor("historyDays"), 7);
    }
}

TEST_F(UserDefaultsTest, AppleLanguagesFallsBackToSystemLanguages)
{
    UserDefaults d("test.domain");
    // Nothing is stored or registered for this key, and still the answer is not empty.
    const auto system = d.stringListFor("AppleLanguages");
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(*system, UserDefaults::systemLanguages());
    ASSERT_TRUE(d.set("AppleLanguages", json::array({"en"})));
    EXPECT_EQ(d.stringListFor("AppleLanguages"), QStringList{"en"});
}

TEST_F(UserDefaultsTest, DamagedTwiceWithinOneSecondKeepsBothAndStillWrites)
{
    UserDefaults d("test.domain");
    // Both rounds normally end within the same second, so the second file set aside needs a name
    // that does not overwrite the first.
    for (const QByteArray& damaged : {QByteArray("first {"), QByteArray("second {")}) {
        writeFile(d, damaged);
        ASSERT_TRUE(d.set("historyDays", 30));
    }
    QStringList kept;
    for (const QString& name : QDir(home.configHome()).entryList({"test.domain.json.damaged-*"})) {
        QFile file(home.configHome() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(QString::fromUtf8(file.readAll()));
    }
    // Sorted by content, because the order of the file names need not follow the order of the
    // damage.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"first {", "second {"}));
    EXPECT_EQ(UserDefaults("test.domain").integerFor("historyDays"), 30);
}

// A file that is there but cannot be read (every read of it fails with EIO, injected through the
// file layer) is not damaged: it is left as it is, with no copy set aside, and its values are back
// once it can be read.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsLeftAsItIsUntilItCanBe)
{
    using namespace kivano;
    const QByteArray text = R"({"historyDays": 3, "recordingCountdown": false})";
    UserDefaults d("test.domain");
    d.registerDefaults({{"historyDays", 7}, {"recordingCountdown", true}});
    writeFile(d, text);
    {
        // Reads fail until the end of this block.
        FileFaults::Injected unreadable({FileFaults::Step::read});
        EXPECT_EQ(d.integerFor("historyDays"), 7) << "the defaults stand in";
        // Writing is refused because the current values are unknown: a new file holding just this
        // key would wipe out historyDays and recordingCountdown.
        EXPECT_FALSE(d.set("playSound", false));
        EXPECT_FALSE(d.remove("historyDays"));
        EXPECT_EQ(d.integerFor("historyDays"), 7);
        // The refused value must not linger in memory either, or the store would show something
        // the file never got.
        EXPECT_FALSE(d.hasStoredValue("playSound"));
    }
    QFile file(d.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    EXPECT_TRUE(QDir(home.configHome()).entryList({"test.domain.json.*"}).isEmpty()) << "nothing set aside";

    // The file has not changed since the failed attempts, so a failure must not be remembered as a
    // finished read; otherwise the default of 7 would stay.
    EXPECT_EQ(d.integerFor("historyDays"), 3) << "read again once it can be";
    EXPECT_FALSE(d.boolFor("recordingCountdown"));
    ASSERT_TRUE(d.set("playSound", false));
    // A second store reads from disk alone, which shows that the write added its key and kept the
    // two older values.
    const UserDefaults later("test.domain");
    EXPECT_EQ(later.integerFor("historyDays"), 3);
    EXPECT_FALSE(later.boolFor("recordingCountdown"));
    EXPECT_FALSE(later.boolFor("playSound"));
}
