/*
 * Exercises the context menu that ItemActions builds for a capture: which rows appear, in which
 * order and with which symbol, and what choosing one does. The fixture hands ItemActions its store
 * and a set of lambdas that record toasts, previews and pins in members. A test asks for a menu by
 * capture id and by whether the capture is shown on the stack, reads or triggers its rows, then
 * looks at those records or at the store.
 */
#include "app/stack/ItemActions.h"
#include "app/widgets/ClosureMenuItem.h"

#include "app/store/StoreFixture.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <memory>

using namespace kivano;
using namespace kivano::test;

namespace {

class ItemActionsMenuTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ItemActions::Environment environment;
        environment.store = store.get();
        environment.closeAfterUse = [] { return false; };
        // The lambda reads the member when it is called, so a test can change exportFolder after
        // SetUp and the next menu follows.
        environment.exportFolder = [this] { return exportFolder; };
        environment.modifiers = [] { return Qt::NoModifier; };
        environment.toast = [this](const QString& text, const QString&, double) { toasts << text; };
        environment.chooseSaveLocation = [](const QString&, const QString&) { return QString(); };
        environment.clipboard = QGuiApplication::clipboard();
        environment.preview = [this](const QUuid& id) { previewed << id; };
        environment.pin = [this](const QUuid& id) { pinned << id; };
        actions = std::make_unique<ItemActions>(std::move(environment));
    }

    // "title|symbol" per row, "-" for a separator.
    QStringList rows(const QUuid& id, bool onStack)
    {
        // The caller owns the menu that contextMenu returns. The rows are turned into strings, so
        // nothing refers to the menu once it is deleted here.
        std::unique_ptr<QMenu> menu(actions->contextMenu(id, onStack));
        QStringList result;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                result << "-";
                continue;
            }
            // A row of another action type is reported here and still listed with an empty symbol,
            // so the comparison in the calling test shows where it stands.
            auto* item = qobject_cast<ClosureMenuItem*>(action);
            EXPECT_TRUE(item) << action->text().toStdString();
            EXPECT_TRUE(action->isEnabled());
            EXPECT_FALSE(action->icon().isNull()) << "no icon for " << action->text().toStdString();
            result << action->text() + "|" + (item ? item->symbol() : QString());
        }
        return result;
    }

    // Builds a fresh menu, triggers the first row whose text is exactly the title and deletes the
    // menu on return. A title that is not in the menu is a test failure, so a renamed row cannot
    // pass unnoticed.
    void choose(const QUuid& id, bool onStack, const QString& title)
    {
        std::unique_ptr<QMenu> menu(actions->contextMenu(id, onStack));
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
    }


    QString exportFolder = QStringLiteral("/home/someone/Desktop");
    QStringList toasts;
    QList<QUuid> previewed;
    QList<QUuid> pinned;
    std::unique_ptr<ItemActions> actions;
};

// "Desktop" is the last part of the fixture's default exportFolder; changing that default changes
// the second row.
const QStringList kHead{"복사|doc.on.doc", "Desktop에 저장|square.and.arrow.down", "다른 이름으로 저장…|folder", "-"};
// Ends the menu of a capture on the stack. For the GIF case below, 4 head rows, 3 of its own and
// these 6 make 13, separators included.
const QStringList kStackTail{"파일 관리자에서 보기|magnifyingglass", "-",         "스택에서 닫기|xmark",
                             "스택 모두 저장|square.and.arrow.down.on.square", "스택 모두 닫기|xmark.circle",
                             "휴지통으로 이동|trash"};

} // namespace

TEST_F(ItemActionsMenuTest, RowsFollowTheKind)
{
    const QUuid image = addShot().id;
    // These bytes are no movie, yet the video rows are expected: the menu must not depend on the
    // file being playable.
    const QUuid video = appendFile("clip.mp4", "not really a movie").id;
    const QUuid gif = appendFile("loop.gif", "GIF89a").id;
    const QUuid text = addPasted("some words").id;
    const QUuid link = addPasted("https://example.com/page").id;
    const struct {
        const char* name;
        QUuid id;
        QStringList middle;
    } cases[] = {
        {"image", image,
         {"편집…|pencil", "훑어보기|eye", "화면에 고정|pin", "텍스트 추출 (OCR)|text.viewfinder",
          "배경 제거|person.and.background.dotted", "기본 앱으로 열기|photo"}},
        {"video", video, {"다듬기…|scissors", "재생|play", "GIF로 만들기|photo.stack", "동영상 플레이어로 열기|film"}},
        {"gif", gif, {"다듬기…|scissors", "훑어보기|eye", "기본 앱으로 열기|photo"}},
        {"text: no edit row", text, {"훑어보기|eye", "기본 앱으로 열기|doc.text"}},
        {"link", link, {"훑어보기|eye", "기본 앱으로 열기|link"}},
        {"no record: as an image", QUuid::createUuid(),
         {"편집…|pencil", "훑어보기|eye", "화면에 고정|pin", "텍스트 추출 (OCR)|text.viewfinder",
          "배경 제거|person.and.background.dotted", "기본 앱으로 열기|photo"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(c.id, true), kHead + c.middle + kStackTail) << c.name;
}

TEST_F(ItemActionsMenuTest, OffTheStackTheMenuEndsWithRestoreAndTrash)
{
    const QUuid image = addShot().id;
    const QStringList menu = rows(image, false);
    // Compares just the last four rows. The rows that close or save the whole stack are absent,
    // and restoring takes the place of closing.
    EXPECT_EQ(menu.mid(menu.size() - 4),
              (QStringList{"파일 관리자에서 보기|magnifyingglass", "-", "스택으로 복원|arrow.uturn.backward",
                           "휴지통으로 이동|trash"}));

    // A new shot starts on the stack, so it is closed first; otherwise the final check would hold
    // without the row doing anything.
    store->close(image);
    choose(image, false, "스택으로 복원");
    EXPECT_TRUE(store->item(image)->isOnStack);
}

TEST_F(ItemActionsMenuTest, SaveRowNamesTheExportFolderOfTheMoment)
{
    const QUuid image = addShot().id;
    // The trailing slash is deliberate input: ".../Downloads/" must still give "Downloads", not an
    // empty name.
    exportFolder = home.path() + "/Downloads/";
    EXPECT_EQ(rows(image, true).at(1), "Downloads에 저장|square.and.arrow.down");
}

TEST_F(ItemActionsMenuTest, RowsActOnTheCaptureByIdentifier)
{
    const QUuid image = addShot().id;
    const QUuid text = addPasted("words").id;

    choose(image, true, "훑어보기");
    choose(image, true, "화면에 고정");
    EXPECT_EQ(previewed, QList<QUuid>{image});
    EXPECT_EQ(pinned, QList<QUuid>{image});

    choose(text, true, "스택에서 닫기");
    EXPECT_FALSE(store->item(text)->isOnStack);
    choose(text, true, "휴지통으로 이동");
    EXPECT_FALSE(store->item(text));

    // A menu left open while its capture went away: its rows find nothing and do nothing.
    std::unique_ptr<QMenu> stale(actions->contextMenu(image, true));
    store->deleteItems({image});
    // The pin row was already used once above, so a list still holding one entry shows that the
    // stale row added none. The text capture is gone too, which leaves the rows for the whole
    // stack nothing to work on.
    for (QAction* action : stale->actions())
        action->trigger();
    EXPECT_EQ(pinned, QList<QUuid>{image});
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ItemActionsMenuTest, PinningAVideoSaysWhyNot)
{
    const QUuid video = appendFile("clip.mp4", "movie").id;
    // Called directly because a video's menu has no pin row to trigger.
    actions->pin(video);
    EXPECT_TRUE(pinned.isEmpty());
    EXPECT_EQ(toasts, QStringList{"동영상·GIF는 화면에 고정할 수 없습니다"});
}
