/*
 * Exercises showRecognized, which trims recognised text, puts it on the clipboard and reports its
 * line count in a toast, or just says that there was none. No store is involved: shownFor builds
 * an ItemActions with a toast callback and the real clipboard, makes one call and returns the
 * toasts it raised.
 */
#include "app/stack/ItemActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

struct Shown {
    QString text;
    QString symbol;
    double seconds;
};

// The toasts of one showRecognized call on the real clipboard.
QList<Shown> shownFor(const QString& recognised)
{
    QList<Shown> toasts;
    ItemActions::Environment environment;
    environment.toast = [&](const QString& text, const QString& symbol, double seconds) {
        toasts.append({text, symbol, seconds});
    };
    environment.clipboard = QGuiApplication::clipboard();
    // The temporary ItemActions is gone after this statement, so the toast has to be raised during
    // the call to be collected.
    ItemActions(std::move(environment)).showRecognized(recognised);
    return toasts;
}

} // namespace

TEST(ItemActionsText, RecognisedTextIsTrimmedCopiedAndItsLinesCounted)
{
    const struct {
        QString recognised;
        QString copied;
        // Empty pieces do not count: "word\n\nsecond" splits into three, one of them empty, giving
        // 2. In the third case a, b, the single blank and c give 4, and \r\n adds no extra line.
        // U+2028 separates lines as well.
        int lines;
    } cases[] = {
        {"  word\n\nsecond  \n", "word\n\nsecond", 2},
        {"한 줄", "한 줄", 1},
        {"a\r\nb\n \nc", "a\r\nb\n \nc", 4}, // a piece of blanks counts
        {"x\u2028y", "x\u2028y", 2},
    };
    for (const auto& c : cases) {
        const QList<Shown> toasts = shownFor(c.recognised);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].text, QStringLiteral("텍스트 %1줄을 복사했습니다").arg(c.lines)) << c.recognised.toStdString();
        EXPECT_EQ(toasts[0].symbol, QStringLiteral("text.viewfinder"));
        EXPECT_EQ(toasts[0].seconds, 1.6);
    }
}

TEST(ItemActionsText, NoTextLeavesTheClipboardAlone)
{
    // Known contents make an unwanted write visible, even one of an empty string.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    for (const QString& blank : {QString(), QStringLiteral(" \n\t \r\n ")}) {
        const QList<Shown> toasts = shownFor(blank);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0].text, QStringLiteral("인식된 텍스트가 없습니다"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}
