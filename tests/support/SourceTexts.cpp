#include "support/SourceTexts.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kivano::test {

namespace {

// The text of one C++ string literal's body, its escapes undone.
QString unescaped(const QString& body)
{
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('\\') || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const QChar next = body[++i];
        text += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('t') ? QChar('\t') : next;
    }
    return text;
}

// Adds to `texts` the Korean texts of one source file that `call` captures (adjacent literals in
// its first group are one text), each with the file's name.
void addTexts(const QString& path, const QRegularExpression& call, QMap<QString, QString>& texts)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}\\x{3131}-\\x{318E}]"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString source = QString::fromUtf8(file.readAll());
    for (auto calls = call.globalMatch(source); calls.hasNext();) {
        const QRegularExpressionMatch found = calls.next();
        QString text;
        for (auto parts = literal.globalMatch(found.captured(1)); parts.hasNext();)
            text += unescaped(parts.next().captured(1));
        if (text.contains(hangul))
            texts.insert(text, QFileInfo(path).fileName());
    }
}

// The Korean texts that `call` captures in the program's sources: the application's, and those of
// the layers and tools beneath it, whose failures reach the user as reasons.
QMap<QString, QString> textsOf(const QRegularExpression& call)
{
    QMap<QString, QString> texts;
    for (const char* folder : {"app", "platform", "core", "tools"}) {
        QDirIterator files(QStringLiteral(KIVANO_TEST_SOURCE_DIR "/../") + QLatin1String(folder), {"*.cpp", "*.h"},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            addTexts(files.next(), call, texts);
    }
    return texts;
}

// tr("…" "…"), a file's own text("…") or translated("…") helper around translate(),
// translate("Context", "…"), or a table's QT_TRANSLATE_NOOP("Context", "…") translated later.
const QString kTranslation = QStringLiteral(
    R"re((?:\b(?:tr|text|translated)|\b(?:translate|QT_TRANSLATE_NOOP)\(\s*"[^"]*"\s*,)\s*\(?\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");

} // namespace

QMap<QString, QString> translatedTexts()
{
    return textsOf(QRegularExpression(kTranslation));
}

QMap<QString, QString> toastTexts()
{
    return textsOf(QRegularExpression(QStringLiteral(R"re(\b(?:toast|Toast::show)\(\s*(?:QCoreApplication::)?)re")
                                      + kTranslation));
}

} // namespace kivano::test
