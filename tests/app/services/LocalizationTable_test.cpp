/*
 * Checks the English tables from both ends: the bundled JSON must be well formed, and the Korean
 * texts found in the application's sources must have a translation. The second check scans the
 * sources with regular expressions, rebuilds each literal as the compiler would join it, and looks
 * the result up in the table. Qt's own button texts come from a separate translator, which is
 * tested with a real message box.
 */
#include "app/services/LocalizationTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;

TEST(LocalizationTable, EveryEnglishTableIsAFlatObjectOfTexts)
{
    const QDir folder(QStringLiteral(":/translations"));
    const QStringList tables = folder.entryList({QStringLiteral("en_*.json")}, QDir::Files);
    // Without this an empty folder would let the loop below pass with nothing checked.
    ASSERT_FALSE(tables.isEmpty());
    for (const QString& name : tables) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // With exceptions switched off, malformed JSON gives a discarded value, which fails the
        // object check below with the file's name.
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
    // The placeholder must survive translation, since the caller fills it in afterwards.
    EXPECT_EQ(table.translate("CaptureBackground", "그라데이션 · %1"), QStringLiteral("Gradient · %1"));
    EXPECT_TRUE(table.translate("Settings", "없는 문장").isEmpty()) << "Qt then shows the Korean source";
}

TEST(LocalizationTable, QtsOwnButtonsSpeakTheLocalisationShown)
{
    const std::unique_ptr<QTranslator> korean = LocalizationTable::qtTexts(QStringLiteral("ko"));
    ASSERT_TRUE(korean) << "qt6-translations-l10n holds Qt's Korean texts";
    QCoreApplication::installTranslator(korean.get());
    // Built after the translator is installed, because the standard buttons take their texts
    // through it.
    QMessageBox box(QMessageBox::Question, QStringLiteral("휴지통"), QStringLiteral("비울까요?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    const QString ok = box.button(QMessageBox::Ok)->text();
    const QString cancel = box.button(QMessageBox::Cancel)->text();
    // Removed before the expectations, so the Korean texts do not reach other tests; the two
    // strings were copied beforehand.
    QCoreApplication::removeTranslator(korean.get());
    EXPECT_EQ(ok, QStringLiteral("확인"));
    EXPECT_EQ(cancel, QStringLiteral("취소"));
}

namespace {

// The text of one C++ string literal's body, its escapes undone.
QString unescaped(const QString& body)
{
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (body[i] != QLatin1Char('\\') || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const QChar next = body[++i];
        text += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('t') ? QChar('\t') : next;
    }
    return text;
}

// Every Korean text the application's sources hand to Qt's translation, with the file it is in.
QMap<QString, QString> translatedTexts()
{
    // tr("…" "…"), a file's own text("…") or translated("…") helper around translate(), or
    // translate("Context", "…"): adjacent literals are one text.
    static const QRegularExpression call(QStringLiteral(
        R"re((?:\b(?:tr|text|translated)|\btranslate\(\s*"[^"]*"\s*,)\s*\(?\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    // An escaped character is consumed as a pair, so \" inside a literal does not end it.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // Covers the Hangul syllables and the compatibility jamo.
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{3131}-\\x{318E}]"));
    // Keyed by text, so one used in several files appears once, with the file read last.
    QMap<QString, QString> texts;
    QDirIterator files(QStringLiteral(KIVANO_TEST_SOURCE_DIR "/../app"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto calls = call.globalMatch(source); calls.hasNext();) {
            const QRegularExpressionMatch found = calls.next();
            QString text;
            // Adjacent literals are joined without a separator: tr("저장" "하기") becomes the single
            // key 저장하기.
            for (auto parts = literal.globalMatch(found.captured(1)); parts.hasNext();)
                text += unescaped(parts.next().captured(1));
            if (text.contains(hangul))
                texts.insert(text, QFileInfo(file.fileName()).fileName());
        }
    }
    return texts;
}

} // namespace

TEST(LocalizationTable, EveryKoreanTextOfTheApplicationHasItsEnglishText)
{
    const QMap<QString, QString> texts = translatedTexts();
    // A wrong source path would give an empty map and a test that passes without checking
    // anything.
    ASSERT_GT(texts.size(), 300) << "the sources were read";
    const LocalizationTable table;
    QStringList missing;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // The context is left empty because the lookup does not depend on it; an empty answer
        // means no translation.
        if (table.translate("", it.key().toUtf8().constData()).isEmpty())
            missing << it.value() + ": " + it.key();
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without English:\n" << missing.join('\n').toStdString();
}
