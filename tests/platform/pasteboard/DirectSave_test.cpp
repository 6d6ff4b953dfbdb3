/*
 * Checks how a file name proposed by another program is reduced to one that stays in our folder:
 * the last path component without leading dots or null characters, "dropped" when nothing remains,
 * and a length within 255 bytes of UTF-8.
 */
#include "platform/pasteboard/DirectSave.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(DirectSave, AProposedNameBecomesOnePlainComponentOfOurFolder)
{
    const struct {
        QString proposed;
        QString name;
    } cases[] = {
        {"Screenshot 2026.png", "Screenshot 2026.png"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"/etc/passwd", "passwd"},
        {".hidden.png", "hidden.png"},
        {"...png", "png"},
        {"..", "dropped"},
        {".", "dropped"},
        {"folder/", "dropped"},
        {"", "dropped"},
        {QString("a") + QChar(0) + "b.png", "ab.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectSave::plainFileName(c.proposed), c.name) << c.proposed.toStdString();
}

TEST(DirectSave, ALongNameIsCutToTheFileSystemLimitOnACharacterBoundary)
{
    for (const QString& letter : {QString("가"), QString::fromUtf8("😀"), QString("x")}) {
        const QString name = DirectSave::plainFileName(letter.repeated(300));
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), 255);
        // Whole characters fill the limit closely: 85 of three bytes make 255, 63 of four make
        // 252, so even the widest letter stays above 250.
        EXPECT_GT(bytes.size(), 250);
        EXPECT_EQ(QString::fromUtf8(bytes), name) << "no half character left";
        EXPECT_FALSE(name.back().isHighSurrogate());
    }
}
