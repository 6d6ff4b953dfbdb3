#include "app/services/LocalizationTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

TEST(LocalizationTable, EveryEnglishTableIsAFlatObjectOfTexts)
{
    const QDir folder(QStringLiteral(":/translations"));
    const QStringList tables = folder.entryList({QStringLiteral("en_*.json")}, QDir::Files);
    ASSERT_FALSE(tables.isEmpty());
    for (const QString& name : tables) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto table = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        ASSERT_TRUE(table.is_object()) << name.toStdString();
        for (const auto& [korean, english] : table.items())
            EXPECT_TRUE(english.is_string() && !english.get<std::string>().empty()) << korean;
    }
}

TEST(LocalizationTable, TranslatesKoreanTextsInAnyContextAndLeavesUnknownTextsAlone)
{
    const LocalizationTable table;
    EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(table.translate("Settings", "오른쪽 아래"), QStringLiteral("Bottom Right"));
    EXPECT_EQ(table.translate("Elsewhere", "오른쪽 아래"), QStringLiteral("Bottom Right"));
    EXPECT_EQ(table.translate("CaptureBackground", "그라데이션 · %1"), QStringLiteral("Gradient · %1"));
    EXPECT_TRUE(table.translate("Settings", "없는 문장").isEmpty()) << "Qt then shows the Korean source";
}
