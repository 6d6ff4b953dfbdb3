/*
 * Drives the prompt's text labels, its button row and the buttons with real Qt widgets, then reads
 * back geometry, colours and pixels. Text goes through labelText(), which adds line breaks and
 * joiners, and label() sets it in a fixed width. stack() puts labels and rows under each other,
 * and setContent() hands the result to a panel, whose height follows from it. Tests that read
 * positions or send clicks show the panel first, as a hidden widget's layout has not yet placed
 * its children.
 */
#include "app/widgets/LoginItemPanel.h"
#include "app/widgets/PillButton.h"
#include "support/QtPrinters.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// U+2060, the word joiner, has no width and forbids a line break where it stands.
const QChar kJoiner(0x2060);

// Lets the sentence test compare newlines alone; the joiners would make visibly equal texts
// differ.
QString withoutJoiners(QString text)
{
    return text.remove(kJoiner);
}

} // namespace

TEST(PromptPanelLabel, KoreanSentencesStartNewLinesOtherTextsStayAsTheyAre)
{
    // The newline takes the place of the space after a sentence, so three sentences give two
    // newlines, and a full stop at the very end gives none.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"첫째입니다. 둘째입니다. 셋째입니다.", "첫째입니다.\n둘째입니다.\n셋째입니다."},
        {"First one. Second one.", "First one. Second one."},
        {"끝에만 마침표.", "끝에만 마침표."},
        {"ㄱㄴ. ᄀᄂ. Done.", "ㄱㄴ. ᄀᄂ. Done."}, // jamo alone are no syllables
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutJoiners(LoginItemPanel::labelText(c.text)), c.shown) << c.text.toStdString();
}

TEST(PromptPanelLabel, LinesBreakOnlyBetweenKoreanWords)
{
    // The one joiner holds the two syllables of the first word together, which leaves the space as
    // the only place to wrap.
    EXPECT_EQ(LoginItemPanel::labelText("다른 앱"), QString("다") + kJoiner + "른 앱");
    QLabel* label = LoginItemPanel::label("요청한 적이 없다면", 12.5, QFont::Normal, 0.78, 360);
    EXPECT_EQ(label->width(), 360);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_NEAR(label->palette().color(QPalette::WindowText).alphaF(), 0.78, 0.01);
    delete label;
}

TEST(PromptPanelLabel, LinesStandTwoPointsFurtherApartThanThePlainLabels)
{
    // One, two and three sentences give one, two and three lines at this width.
    const QString texts[] = {"첫째입니다.", "첫째입니다. 둘째입니다.", "첫째입니다. 둘째입니다. 셋째입니다."};
    QList<int> prompt, plain;
    for (const QString& text : texts) {
        std::unique_ptr<QLabel> label(LoginItemPanel::label(text, 13, QFont::Normal, 1, 360));
        prompt.append(label->heightForWidth(360));
        // Takes the finished text, joiners and newlines included, and the same font, so both
        // labels wrap alike and only the line distance can differ.
        QLabel same(label->text());
        same.setFont(label->font());
        same.setWordWrap(true);
        plain.append(same.heightForWidth(360));
    }
    for (int lines = 1; lines < 3; ++lines) {
        // Differences between neighbouring heights cancel any fixed margin. If a plain label grows
        // by 16 for a line, the prompt must grow by 18.
        const int step = prompt[lines] - prompt[lines - 1];
        EXPECT_EQ(step, plain[lines] - plain[lines - 1] + 2) << lines + 1 << " lines";
    }
    EXPECT_GE(prompt[0], plain[0]) << "one line is whole";
}

TEST(PromptPanel, GrowsWithItsTextAndKeepsItsWidth)
{
    const auto panelFor = [](const QString& text) {
        auto panel = std::make_unique<LoginItemPanel>(400);
        auto* deny = new PillButton("거부", false);
        auto* allow = new PillButton("허용", true);
        panel->setContent(LoginItemPanel::stack(
            {LoginItemPanel::label(text, 13, QFont::Normal, 1, 360), LoginItemPanel::buttonRow({deny, allow})}, 400));
        return panel;
    };
    auto shortPanel = panelFor("짧은 글");
    // Twelve repeats wrap over many lines at width 360; the margin of 40 below asks for growth by
    // whole lines, not by a stray pixel.
    auto longPanel = panelFor(QString("아주 긴 문장이 여러 줄로 넘어갑니다 ").repeated(12));
    EXPECT_EQ(shortPanel->width(), 400);
    EXPECT_EQ(longPanel->width(), 400);
    EXPECT_GT(longPanel->height(), shortPanel->height() + 40);
}

TEST(PromptPanel, ButtonRowPutsTheLastButtonAtTheRightEdge)
{
    LoginItemPanel panel(400);
    auto* only = new PillButton("확인", true);
    QWidget* row = LoginItemPanel::buttonRow({only});
    row->setFixedWidth(360);
    panel.setContent(LoginItemPanel::stack({row}, 400));
    panel.show();
    // QRect::right() is left + width − 1, so in a row 360 wide the last button ends at 359.
    EXPECT_EQ(only->geometry().right(), row->width() - 1);
    EXPECT_GE(only->width(), only->titleWidth() + LoginItemPanel::kButtonTitleRoom);
}

TEST(PillButton, PrimaryUsesTheAccentOfTheLookAndDarkensWhilePressed)
{
    LoginItemPanel panel(400); // the panel's dark look
    auto* primary = new PillButton("허용", true);
    auto* secondary = new PillButton("거부", false);
    panel.setContent(LoginItemPanel::stack({LoginItemPanel::buttonRow({secondary, primary})}, 400));
    EXPECT_EQ(primary->background(), brandAccent(true));
    EXPECT_EQ(primary->height(), 32);
    primary->setDown(true);
    EXPECT_LT(primary->background().redF(), brandAccent(true).redF());
    primary->setDown(false);
    EXPECT_EQ(primary->background(), brandAccent(true));
    EXPECT_EQ(primary->titleColor(), QColor(Qt::white));
    EXPECT_NEAR(secondary->background().alphaF(), 0.10, 0.01);

    // In a light palette the lighter look's accent, without making the button again.
    QPalette light;
    // The button must read its palette when asked for a colour; an accent stored at construction
    // would still be the dark one here.
    light.setColor(QPalette::Window, Qt::white);
    primary->setPalette(light);
    EXPECT_EQ(primary->background(), brandAccent(false));
    // Were both accents equal, the check above would pass without any switch.
    EXPECT_NE(brandAccent(false), brandAccent(true));
}

TEST(PillButton, FirstClickActsAndDisabledDrawsFaint)
{
    LoginItemPanel panel(400);
    auto* button = new PillButton("허용", true);
    auto* box = new FirstClickCheckbox;
    panel.setContent(LoginItemPanel::stack({box, LoginItemPanel::buttonRow({button})}, 400));
    panel.show();
    int clicks = 0;
    QObject::connect(button, &PillButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);

    QImage enabledLook(button->size(), QImage::Format_ARGB32_Premultiplied);
    enabledLook.fill(Qt::transparent);
    // Empty render flags leave out the window background and the children, so the alpha in the
    // image comes from the button's own painting.
    button->render(&enabledLook, {}, {}, QWidget::RenderFlags());
    button->setEnabled(false);
    QImage disabledLook(button->size(), QImage::Format_ARGB32_Premultiplied);
    disabledLook.fill(Qt::transparent);
    button->render(&disabledLook, {}, {}, QWidget::RenderFlags());
    // Four pixels in at half height lies on the button's fill, clear of the rounded corners. With
    // an enabled alpha of 1 the disabled one must lie between 0.58 and 0.62.
    const QPoint middleLeft(4, button->height() / 2);
    EXPECT_NEAR(disabledLook.pixelColor(middleLeft).alphaF(), 0.6 * enabledLook.pixelColor(middleLeft).alphaF(), 0.02);
}
