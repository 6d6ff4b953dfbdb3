#include "StoreFixture.h"

#include <limits>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

CaptureItem record(const QString& fileName)
{
    CaptureItem item;
    item.id = QUuid::createUuid();
    item.fileName = fileName;
    item.createdAt = Date{800000000};
    return item;
}

// The system operations with one step made to fail.
CaptureIndex::FileOps failingAt(const QString& step)
{
    auto ops = CaptureIndex::FileOps::system();
    if (step == "staging folder")
        ops.makeFolder = [](const QString&) { return false; };
    if (step == "payload") {
        ops.writeFile = [](const QString&, const QByteArray&) { return false; };
        ops.copyFile = [](const QString&, const QString&, QString*) { return SafeCopy::Result::failed; };
    }
    if (step == "move")
        ops.moveNoReplace = [](const QString&, const QString&) { return SafeFile::MoveResult::failed; };
    if (step == "index write")
        ops.writeIndex = [](const QString&, const QByteArray&) { return false; };
    return ops;
}

} // namespace

class CaptureIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.path() + "/Captures";
        QDir().mkpath(folder);
        index = home.path() + "/index.json";
        writeFile(index, CaptureIndex::encode(existing));
        writeFile(home.path() + "/source.png", "image bytes");
    }
    QStringList entries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    TempHome home;
    QString folder;
    QString index;
    QList<CaptureItem> existing{record("old.png")};
};

TEST_F(CaptureIndexTest, WritesFileAndIndexTogether)
{
    const CaptureItem added = record("new.txt");
    ASSERT_FALSE(CaptureIndex::add(added, QByteArray("hello"), folder + "/new.txt", index, existing));
    EXPECT_EQ(readFile(folder + "/new.txt"), "hello");
    EXPECT_EQ(readFile(index), CaptureIndex::encode(existing + QList<CaptureItem>{added}));
    EXPECT_EQ(entries(), QStringList{"new.txt"});

    ASSERT_FALSE(CaptureIndex::add(record("copy.png"), home.path() + "/source.png", folder + "/copy.png", index, existing));
    EXPECT_EQ(readFile(folder + "/copy.png"), "image bytes");
    EXPECT_EQ(entries(), QStringList({"copy.png", "new.txt"}));
}

TEST_F(CaptureIndexTest, FailureAtAnyStepLeavesNothingNew)
{
    const QByteArray indexBefore = readFile(index);
    for (const QString step : {"staging folder", "payload", "move", "index write"}) {
        const auto ops = failingAt(step);
        const auto dataError = CaptureIndex::add(record("a.txt"), QByteArray("x"), folder + "/a.txt", index, existing, ops);
        const auto copyError =
            CaptureIndex::add(record("b.png"), home.path() + "/source.png", folder + "/b.png", index, existing, ops);
        EXPECT_TRUE(dataError && copyError) << step.toStdString();
        EXPECT_TRUE(entries().isEmpty()) << step.toStdString() << ": " << entries().join(", ").toStdString();
        EXPECT_EQ(readFile(index), indexBefore) << step.toStdString();
    }
}

TEST_F(CaptureIndexTest, MissingParentFolderIsAnError)
{
    EXPECT_TRUE(CaptureIndex::add(record("a.txt"), QByteArray("x"), home.path() + "/nowhere/a.txt", index, existing));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/nowhere"));
}

// Another writer takes the name after it was chosen: its file survives, ours is not placed.
TEST_F(CaptureIndexTest, TargetMadeBeforeTheMoveSurvives)
{
    const QByteArray indexBefore = readFile(index);
    auto ops = CaptureIndex::FileOps::system();
    ops.moveNoReplace = [](const QString& from, const QString& to) {
        writeFile(to, "someone else's capture");
        return SafeFile::moveNoReplace(from, to);
    };
    const auto error = CaptureIndex::add(record("a.png"), QByteArray("ours"), folder + "/a.png", index, existing, ops);
    ASSERT_TRUE(error);
    EXPECT_EQ(readFile(folder + "/a.png"), "someone else's capture");
    EXPECT_EQ(entries(), QStringList{"a.png"});
    EXPECT_EQ(readFile(index), indexBefore);
}

TEST_F(CaptureIndexTest, CopyOfAnOversizedOrSpecialFileIsReported)
{
    auto ops = CaptureIndex::FileOps::system();
    ops.copyFile = [](const QString& from, const QString& to, QString* error) {
        return SafeCopy::copyRegularFile(from, to, 4, error);
    };
    const auto tooLarge = CaptureIndex::add(record("b.png"), home.path() + "/source.png", folder + "/b.png", index, existing, ops);
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind, CaptureIndex::Error::Kind::tooLarge);
    const auto device = CaptureIndex::add(record("c.png"), QStringLiteral("/dev/zero"), folder + "/c.png", index, existing);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind, CaptureIndex::Error::Kind::notRegularFile);
    EXPECT_TRUE(entries().isEmpty());
}

TEST(CaptureIndexText, SameTextAsTheJsonLibraryGivesAndReadsBackExactly)
{
    const double dates[] = {794412429.0, 794412429.125, 800000000.3333333, 0.0, -0.0, -12.5, 1e-3, 1.5e-7,
                            123456789012345.0, 1234567890123456.0, 1e21, 5e-324};
    QList<CaptureItem> items;
    for (const double date : dates) {
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = QString::fromUtf8("Kivano \"quoted\" \\ back\tslash\x01/캡처 😀.png");
        item.createdAt = Date{date};
        item.pixelWidth = 2880;
        item.pixelHeight = -1;
        item.scale = 2;
        item.isOnStack = items.size() % 2 == 0;
        items.append(item);
    }
    CaptureItem full = items.first();
    full.stackedAt = Date{794412430.5};
    full.closedAt = Date{794412489.25};
    full.sourceApp = QString::fromUtf8("Terminal\n\r\b\f");
    full.revision = 3;
    full.duration = 12.345;
    full.originalScale = std::numeric_limits<qint64>::max();
    items.append(full);

    nlohmann::json list = nlohmann::json::array();
    for (const CaptureItem& item : items)
        list.push_back(item.toJson());
    const QByteArray text = CaptureIndex::encode(items);
    EXPECT_EQ(text.toStdString(), list.dump(2));
    const nlohmann::json read = nlohmann::json::parse(text.toStdString());
    ASSERT_EQ(read.size(), size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(CaptureItem::fromJson(read[size_t(i)]), items[i]) << i;
    EXPECT_EQ(CaptureIndex::encode({}).toStdString(), nlohmann::json::array().dump(2));
}
