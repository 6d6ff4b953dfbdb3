/*
 * Puts the first-run panel and the login-item offer through mouse clicks and checks their wording,
 * their geometry and what reaches the callbacks. makePanel connects a FirstRunPanel to an Answers
 * record that the test owns, so a click on the statistics box or the OK button leaves an entry
 * there to compare. Label texts are compared after the word joiner U+2060 is taken out, as it is
 * invisible and would break a plain string match.
 */
#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemOfferPanel.h"
#include "app/widgets/PillButton.h"

#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

// The panel's callbacks keep a reference to this record, so it has to be declared before the panel
// and outlive it. In `done` a nullopt means the block was not offered, which is different from
// false, an offer turned down.
struct Answers {
    QList<std::pair<std::optional<bool>, std::optional<bool>>> done;
    QList<bool> toggles;
};

std::unique_ptr<FirstRunPanel> makePanel(Answers& answers, std::optional<QString> keys, QStringList claimed, bool loginItem,
                                         std::optional<TelemetryMode> mode)
{
    return std::make_unique<FirstRunPanel>(
        keys, claimed, loginItem, mode, [&answers](bool on) { answers.toggles << on; },
        [&answers](std::optional<bool> a, std::optional<bool> b) { answers.done.append({a, b}); }, [] {});
}

QStringList texts(const QList<QLabel*>& labels)
{
    QStringList result;
    for (const QLabel* label : labels)
        result << QString(label->text()).remove(QChar(0x2060));
    return result;
}

} // namespace

TEST(FirstRunPanel, EveryBlock)
{
    Answers answers;
    auto panel = makePanel(answers, "Ctrl+Shift+4", {"Print", "Shift+Print", "Ctrl+Print"}, true, TelemetryMode::optIn);
    panel->show();
    EXPECT_EQ(panel->width(), 400);
    const QStringList shown = texts(panel->labels());
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[1], "Ctrl+Shift+4로 영역을 캡처합니다.");
    EXPECT_TRUE(shown[2].contains("(Print · Shift+Print · Ctrl+Print)")) << shown[2].toStdString();
    EXPECT_EQ(shown[3], "사용 통계를 보내도 될까요?");
    EXPECT_TRUE(panel->checkbox()->isChecked());
    EXPECT_FALSE(panel->statisticsCheckbox()->isChecked());
    EXPECT_TRUE(panel->okButton()->isPrimary());

    // Two clicks bring the box back to off but report true and then false: toggles are passed on
    // at once, while `done` is filled when OK is clicked.
    QTest::mouseClick(panel->statisticsCheckbox(), Qt::LeftButton);
    QTest::mouseClick(panel->statisticsCheckbox(), Qt::LeftButton);
    EXPECT_EQ(answers.toggles, (QList<bool>{true, false}));
    QTest::mouseClick(panel->checkbox(), Qt::LeftButton);
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    ASSERT_EQ(answers.done.size(), 1);
    EXPECT_EQ(answers.done[0].first, false);
    EXPECT_EQ(answers.done[0].second, false);
}

TEST(FirstRunPanel, StatisticsBlockStandsApart)
{
    Answers answers;
    auto withStatistics = makePanel(answers, std::nullopt, {}, false, TelemetryMode::defaultOn);
    auto loginOnly = makePanel(answers, std::nullopt, {}, true, std::nullopt);
    // Geometry is settled once the panel is shown. QRect::bottom() is the last row inside the
    // rectangle, hence the extra 1 in the gap: a bottom of 35 and a next top of 50 leave 50 - 35 -
    // 1 = 14 free rows.
    withStatistics->show();
    loginOnly->show();
    const QList<QLabel*>& labels = withStatistics->labels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(texts(labels)[1], "Kivano은 사용 통계를 보냅니다");
    // Header to statistics title: 14 apart instead of 8.
    EXPECT_EQ(labels[1]->geometry().top() - labels[0]->geometry().bottom() - 1, 14);
    EXPECT_EQ(withStatistics->statisticsCheckbox(), nullptr);
    EXPECT_TRUE(texts(loginOnly->labels())[1].startsWith("켜 두면 재부팅한 뒤에도"));

    QTest::mouseClick(withStatistics->okButton(), Qt::LeftButton);
    QTest::mouseClick(loginOnly->okButton(), Qt::LeftButton);
    ASSERT_EQ(answers.done.size(), 2);
    // No login block gives nullopt. Statistics still come back as true although this mode has no
    // checkbox to click.
    EXPECT_EQ(answers.done[0].first, std::nullopt);
    EXPECT_EQ(answers.done[0].second, true) << "default-on sends";
    EXPECT_EQ(answers.done[1].first, true);
    EXPECT_EQ(answers.done[1].second, std::nullopt);
}

TEST(LoginItemOfferPanel, ButtonsAndWording)
{
    QList<bool> answers;
    LoginItemOfferPanel panel(std::nullopt, std::nullopt, [&](bool yes) { answers << yes; });
    panel.show();
    EXPECT_EQ(panel.width(), 360);
    EXPECT_TRUE(QString(panel.labels()[1]->text()).remove(QChar(0x2060)).endsWith("바로 캡처할 수 있습니다."));
    EXPECT_LT(panel.declineButton()->geometry().right(), panel.acceptButton()->geometry().left());
    EXPECT_TRUE(panel.acceptButton()->isPrimary());
    EXPECT_FALSE(panel.declineButton()->isPrimary());
    for (const PillButton* button : {panel.acceptButton(), panel.declineButton()})
        EXPECT_GE(button->width(), button->titleWidth() + 28);
    QTest::mouseClick(panel.declineButton(), Qt::LeftButton);
    QTest::mouseClick(panel.acceptButton(), Qt::LeftButton);
    EXPECT_EQ(answers, (QList<bool>{false, true}));
}
