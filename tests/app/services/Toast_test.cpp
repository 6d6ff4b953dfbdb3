/*
 * Shows toasts in the test process and inspects the one panel they share, finding its labels by
 * object name. Because each show() reuses that panel, the texts, geometry and opacity read
 * afterwards belong to the latest toast. The cases cover width and cutting, the icon area,
 * placement, timing and fade, and finally the program's own toast texts in two languages.
 */
#include "app/services/ActiveScreen.h"
#include "app/widgets/HUDPanel.h"
#include "app/services/Toast.h"
#include "app/services/LocalizationTable.h"
#include "support/SourceTexts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace kivano;

namespace {

QLabel* part(const char* name)
{
    return Toast::panel()->findChild<QLabel*>(QLatin1String(name));
}

// Measures in the label's own font and rounds up, so a fraction of a pixel counts as a whole one.
// It needs the panel's label to exist, hence the show() before its first use.
int naturalWidth(const QString& text)
{
    return int(std::ceil(QFontMetricsF(part("toastText")->font()).horizontalAdvance(text)));
}

} // namespace

TEST(Toast, WidthFollowsTheTextUpTo560AndLeavesSixteenPointsAtTheRight)
{
    Toast::show(QStringLiteral("저장했습니다"), QStringLiteral("square.and.arrow.down.fill"), 5);
    // The 64 is everything beside the text: a text 80 wide gives a panel 144 wide.
    EXPECT_EQ(Toast::panel()->width(), naturalWidth(QStringLiteral("저장했습니다")) + 64);
    EXPECT_EQ(Toast::panel()->height(), 40);
    EXPECT_EQ(part("toastText")->text(), QStringLiteral("저장했습니다"));

    const QString longText = QString(QStringLiteral("아주 긴 안내 문장입니다 ")).repeated(12);
    Toast::show(longText, QStringLiteral("exclamationmark.triangle.fill"), 5);
    EXPECT_EQ(Toast::panel()->width(), 560);
    QLabel* label = part("toastText");
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. With a panel 560
    // wide the label must end at 544 or before.
    EXPECT_LE(label->geometry().right() + 1, 560 - 16);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_NE(label->text(), longText) << "the text is cut to its room";
}

TEST(Toast, AnUnknownSymbolLeavesTheIconAreaEmptyAndStillShowsTheText)
{
    Toast::show(QStringLiteral("복사했습니다"), QStringLiteral("doc.on.doc.fill"), 5);
    EXPECT_FALSE(part("toastSymbol")->pixmap().isNull());
    // Taken while a symbol is shown, to compare with the position when there is none.
    const int labelX = part("toastText")->x();

    Toast::show(QStringLiteral("알 수 없는 기호"), QStringLiteral("no.such.symbol"), 5);
    EXPECT_TRUE(part("toastSymbol")->pixmap().isNull());
    EXPECT_EQ(part("toastText")->text(), QStringLiteral("알 수 없는 기호"));
    EXPECT_EQ(part("toastText")->x(), labelX) << "the icon area keeps its place";
}

TEST(Toast, SitsCentredEighteenPointsBelowTheTopOfTheActiveScreen)
{
    // With no screen number set, the toast is expected on the primary screen, which is the one
    // measured below.
    ActiveScreen::shared().setNumber(std::nullopt);
    Toast::show(QStringLiteral("완료"), QStringLiteral("checkmark.circle.fill"), 5);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = Toast::panel()->geometry();
    // An odd remainder cannot be split evenly, so the margins may differ by one: 1920 - 201 leaves
    // 859 and 860.
    EXPECT_LE(std::abs((frame.left() - visible.left()) - (visible.right() - frame.right())), 1);
    EXPECT_EQ(frame.top(), visible.top() + 18);
}

TEST(Toast, AWorkingNoticeIsReplacedByTheResultWhichHidesAfterItsOwnDuration)
{
    Toast::show(QStringLiteral("처리 중…"), QStringLiteral("hourglass"), 60);
    ASSERT_TRUE(Toast::panel()->isVisible());
    // The first toast would last 60 seconds. Hiding within the 2 second wait shows that its timer
    // was replaced along with its text.
    Toast::show(QStringLiteral("완료했습니다"), QStringLiteral("checkmark.circle.fill"), 0.2);
    EXPECT_EQ(part("toastText")->text(), QStringLiteral("완료했습니다"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Toast::panel()->isVisible(); }, 2000));
    EXPECT_EQ(Toast::panel()->windowOpacity(), 0);
}

TEST(Toast, AToastDuringTheFadeOutStaysOnScreen)
{
    Toast::show(QStringLiteral("하나"), QStringLiteral("xmark.circle"), 0.05);
    // At 150 ms the 50 ms duration is over and the fade is under way. The two assertions below
    // confirm that the panel is caught in that state, without which the rest would prove nothing.
    QTest::qWait(150);
    ASSERT_TRUE(Toast::panel()->isVisible());
    ASSERT_LT(Toast::panel()->windowOpacity(), 1) << "fading out";
    Toast::show(QStringLiteral("둘"), QStringLiteral("record.circle"), 5);
    // Long enough for the interrupted fade to have finished; were it still running, it would have
    // hidden the new toast by now.
    QTest::qWait(400);
    EXPECT_TRUE(Toast::panel()->isVisible());
    EXPECT_EQ(Toast::panel()->windowOpacity(), 1);
}

// Every toast of the program in English, and every one reworded for Linux in Korean, shows whole
// on its one line; a longer Korean text is cut to the room it has. Placeholders hold the product
// name.
TEST(Toast, EnglishAndLinuxToastTextsShowWholeAndLongerKoreanOnesAreCutToTheirRoom)
{
    // Keys are the Korean texts and values the labels put before them in failure messages. The
    // size check keeps an empty map from passing the loop unnoticed.
    const QMap<QString, QString> toasts = test::toastTexts();
    ASSERT_GT(toasts.size(), 40) << "the sources were read";
    const QStringList linuxKorean = {QStringLiteral("마이크를 찾지 못했습니다. 마이크를 연결한 뒤 다시 켜 주세요")};
    const LocalizationTable table;
    // Shows the text and tells whether the label holds something shorter. Placeholders are filled
    // first, in the copy that is compared, so the filling itself does not count as a cut.
    const auto cut = [](QString text) {
        for (const char* placeholder : {"%1", "%2"})
            text.replace(QLatin1String(placeholder), QStringLiteral("Kivano"));
        Toast::show(text, QStringLiteral("exclamationmark.triangle.fill"), 5);
        return part("toastText")->text() != text;
    };
    QStringList cutTexts;
    QStringList overflowing;
    for (auto it = toasts.cbegin(); it != toasts.cend(); ++it) {
        const QString english = table.translate("", it.key().toUtf8().constData());
        if (!english.isEmpty() && cut(english))
            cutTexts << it.value() + ": " + english;
        // cut() must stay on the left of the &&: it shows the Korean text even when that text is
        // allowed to be cut, and the width check below measures what it left in the label.
        if (cut(it.key()) && linuxKorean.contains(it.key()))
            cutTexts << it.value() + ": " + it.key();
        const QLabel* label = part("toastText");
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->width())
            overflowing << it.value() + ": " + it.key();
    }
    for (const QString& korean : linuxKorean)
        EXPECT_TRUE(toasts.contains(korean)) << korean.toStdString() << " is a toast";
    EXPECT_TRUE(cutTexts.isEmpty()) << cutTexts.join('\n').toStdString();
    EXPECT_TRUE(overflowing.isEmpty()) << overflowing.join('\n').toStdString();
}
