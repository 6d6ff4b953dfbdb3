/*
 * Tests one stack card at a time: the badge, size text and buttons it shows for a kind of capture,
 * where the buttons sit, when they take clicks, and how its border and overlay change. A record
 * goes into the rig's store first, then makeCard() builds and shows a card for it, and the tests
 * find its children by object name. A button's effect is read back from the store, not from the
 * card. The card is handed the rig's store and actions, and as a local of the test it is destroyed
 * before them.
 */
#include "app/stack/StackRig.h"
#include "app/widgets/OverlayButton.h"
#include "app/store/Pasting.h"
#include "app/services/Theme.h"

#include <QLabel>
#include <QMimeData>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

class CardViewTest : public ::testing::Test {
protected:
    // A record of any kind, for a file that need not be an image.
    CaptureItem append(const QString& fileName, qint64 width, qint64 height, qint64 scale,
                       std::optional<double> duration = std::nullopt)
    {
        writeFile(rig.capturePath(fileName), "media");
        CaptureItem item;
        item.id = QUuid::createUuid();
        item.fileName = fileName;
        item.pixelWidth = width;
        item.pixelHeight = height;
        item.scale = scale;
        item.duration = duration;
        rig.store->append(item);
        return item;
    }

    // Goes through the paste code rather than append(), so the kind is worked out from the text
    // itself: a web address becomes a link, other words plain text.
    CaptureItem addText(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        return pasteInto(*rig.store, data).value();
    }

    // The tests that check button positions count on the default size of 224×140.
    std::unique_ptr<CardView> makeCard(const CaptureItem& item, QSize size = {224, 140})
    {
        auto card = std::make_unique<CardView>(item, *rig.store, *rig.actions);
        card->resize(size);
        card->show();
        return card;
    }

    static OverlayButton* button(CardView& card, const char* name) { return card.findChild<OverlayButton*>(name); }
    static QLabel* label(CardView& card, const char* name) { return card.findChild<QLabel*>(name); }
    // Asks for the widget's own hidden flag. isVisible() would also depend on its parents, and so
    // could not tell a button the card has left out from one inside a hidden parent.
    static bool shown(QWidget* widget) { return !widget->isHidden(); }

    StackRig rig;
};

} // namespace

TEST_F(CardViewTest, AVideoShowsItsDurationAndOnlyTheTrimButton)
{
    auto card = makeCard(append("clip.mp4", 1920, 1080, 1, 12.4));
    EXPECT_FALSE(shown(button(*card, "pinButton")));
    EXPECT_FALSE(shown(button(*card, "textButton")));
    EXPECT_FALSE(shown(button(*card, "cutoutButton")));
    EXPECT_TRUE(shown(button(*card, "editButton")));
    EXPECT_EQ(button(*card, "editButton")->toolTip(), QString::fromUtf8("다듬기 (Ctrl+E)"));
    EXPECT_TRUE(shown(label(*card, "mediaBadge")));
    EXPECT_EQ(label(*card, "mediaBadge")->text(), QString::fromUtf8("▶ 0:12"));
    EXPECT_EQ(label(*card, "infoLabel")->text(), QString::fromUtf8("1920×1080"));
}

TEST_F(CardViewTest, BadgesByKind)
{
    // A duration is cut to whole seconds, not rounded: 3.5 gives 0:03. Without one, a GIF shows
    // just its name, while a video keeps the play sign and the space after it.
    const struct {
        CaptureItem item;
        const char* badge;
        const char* info;
    } cases[] = {
        {append("a.gif", 400, 300, 1), "GIF", "400×300"},
        {append("b.gif", 400, 300, 1, 3.5), "GIF 0:03", "400×300"},
        {append("c.mp4", 1280, 720, 1), "▶ ", "1280×720"},
        {addText("some words"), "텍스트", "텍스트"},
        {addText("https://example.org"), "링크", "링크"},
    };
    for (const auto& c : cases) {
        auto card = makeCard(c.item);
        EXPECT_EQ(label(*card, "mediaBadge")->text(), QString::fromUtf8(c.badge)) << c.item.fileName.toStdString();
        EXPECT_EQ(label(*card, "infoLabel")->text(), QString::fromUtf8(c.info)) << c.item.fileName.toStdString();
        EXPECT_EQ(shown(button(*card, "editButton")), !c.item.isTextual()) << c.item.fileName.toStdString();
    }
}

TEST_F(CardViewTest, AnImageShowsItsSizeInPointsAndEveryButton)
{
    auto card = makeCard(append("shot@2x.png", 2880, 1800, 2));
    // Pixels divided by the scale: 2880 / 2 = 1440 and 1800 / 2 = 900.
    EXPECT_EQ(label(*card, "infoLabel")->text(), QString::fromUtf8("1440×900"));
    EXPECT_TRUE(shown(label(*card, "infoLabel")));
    EXPECT_FALSE(shown(label(*card, "mediaBadge")));
    for (const char* name : {"copyButton", "saveButton", "closeButton", "pinButton", "editButton", "textButton",
                             "cutoutButton"})
        EXPECT_TRUE(shown(button(*card, name))) << name;
    EXPECT_EQ(button(*card, "editButton")->toolTip(), QString::fromUtf8("편집 (Ctrl+E)"));

    const QRect close = button(*card, "closeButton")->geometry();
    const QRect text = button(*card, "textButton")->geometry();
    const QRect cutout = button(*card, "cutoutButton")->geometry();
    EXPECT_EQ(close.topLeft(), QPoint(8, 8));
    // bottomRight() is the last pixel inside the button, so a margin of 8 ends it at 224 − 9 =
    // 215, leaving columns 216 to 223 free.
    EXPECT_EQ(text.bottomRight(), QPoint(224 - 9, 140 - 9));
    // right() + 1 is the first column past the button, then comes a gap of 6.
    EXPECT_EQ(cutout.right() + 1 + 6, text.left());

    card->resize(110, 80); // no room between the corner buttons: the size hides
    EXPECT_FALSE(shown(label(*card, "infoLabel")));
}

TEST_F(CardViewTest, ButtonsTakeClicksOnlyOnceTheOverlayIsMostlyShown)
{
    auto card = makeCard(rig.addShot("shot.png"));
    const QPoint onClose = button(*card, "closeButton")->geometry().center();
    EXPECT_EQ(card->childAt(onClose), nullptr) << "a hidden overlay lets the card take the click";
    // The values 0.4 and 0.6 only enclose the threshold, so it may lie anywhere between them. At
    // 0.4 another child may be found at that point, which is why the check is just that it is not
    // the button.
    card->setOverlayAlpha(0.4);
    EXPECT_NE(card->childAt(onClose), button(*card, "closeButton"));
    card->setOverlayAlpha(0.6);
    EXPECT_EQ(card->childAt(onClose), button(*card, "closeButton"));
}

TEST_F(CardViewTest, TheButtonsActOnTheirCapture)
{
    const CaptureItem shot = rig.addShot("shot.png");
    const CaptureItem other = rig.addShot("other.png");
    auto card = makeCard(shot);
    card->setOverlayAlpha(1);
    QTest::mouseClick(button(*card, "closeButton"), Qt::LeftButton);
    // Closing takes the capture off the stack but keeps its record, which can still be looked up
    // by id. The second shot shows that the card acts on its own item and not on the newest.
    EXPECT_FALSE(rig.store->item(shot.id)->isOnStack);
    EXPECT_TRUE(rig.store->item(other.id)->isOnStack);
}

TEST_F(CardViewTest, TheNewestCardHasTheAccentBorder)
{
    auto card = makeCard(rig.addShot("shot.png"));
    EXPECT_EQ(card->borderWidth(), 1);
    EXPECT_EQ(card->borderColor(), QColor(255, 255, 255, 41));
    card->setNewest(true);
    // Called directly, so the border checked below is worked out after the flag has changed.
    card->updateBorder();
    EXPECT_EQ(card->borderWidth(), 2);
    EXPECT_EQ(card->borderColor(), Theme::accent());
}

TEST_F(CardViewTest, MovingThePointerFadesTheOverlayInAndLeavingFadesItOut)
{
    auto card = makeCard(rig.addShot("shot.png"));
    EXPECT_FALSE(card->isHovering());
    QTest::mouseMove(card.get(), QPoint(50, 50));
    EXPECT_TRUE(card->isHovering());
    // Hovering switches at once but the alpha is animated, so it has to be waited for. The fade
    // must land on exactly 1, and later on exactly 0, or the comparison never holds and the wait
    // runs out after a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->overlayAlpha() == 1; }, 1000));
    QEvent leave(QEvent::Leave);
    // The leave event is sent by hand, so the test does not depend on where the real pointer is.
    QCoreApplication::sendEvent(card.get(), &leave);
    EXPECT_FALSE(card->isHovering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->overlayAlpha() == 0; }, 1000));
}
