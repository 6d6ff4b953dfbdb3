/*
 * Builds the context menu of one capture from its kind and its place on or off the stack. Rows
 * that work on the capture's file call the ItemActions methods with the id, while closing,
 * restoring and deleting go straight to the store. Pinning passes an image check first.
 */
#include "app/stack/ItemActions.h"

#include "app/store/CaptureStore.h"
#include "app/widgets/ClosureMenuItem.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace kivano {

namespace {

using Kind = CaptureItem::Kind;

} // namespace

void ItemActions::pin(const QUuid& id)
{
    // requireImage comes first so that its message appears even when no pin callback is set.
    if (requireImage(id, tr("동영상·GIF는 화면에 고정할 수 없습니다")) && env_.pin)
        env_.pin(id);
}

QMenu* ItemActions::contextMenu(const QUuid& id, bool onStack)
{
    auto* menu = new QMenu;
    const auto item = env_.store->item(id);
    // A capture that is already gone gets the image rows. The menu still opens, and the rows that
    // go through ItemActions look the id up again when chosen.
    const Kind kind = item ? item->kind() : Kind::image;
    // Handlers hold either this pointer or `this`, not the capture itself, so the store and the
    // actions must both outlive the menu.
    CaptureStore* store = env_.store;
    auto add = [menu](const QString& title, const QString& symbol, std::function<void()> handler) {
        menu->addAction(new ClosureMenuItem(title, symbol, {}, Qt::NoModifier, std::move(handler), menu));
    };
    auto preview = [this, id] {
        if (env_.preview)
            env_.preview(id);
    };

    // The `true` only asks for closing. closesAfterUse decides when the row is chosen, so Alt
    // counts at that moment and not when the menu was built.
    add(tr("복사"), "doc.on.doc", [this, id] { copy(id, true); });
    const QString folder = QFileInfo(QDir::cleanPath(env_.exportFolder())).fileName();
    add(tr("%1에 저장").arg(folder), "square.and.arrow.down", [this, id] { save(id, true); });
    add(tr("다른 이름으로 저장…"), "folder", [this, id] { saveAs(id); });
    menu->addSeparator();

    switch (kind) {
    case Kind::image:
        add(tr("편집…"), "pencil", [this, id] { edit(id); });
        add(tr("훑어보기"), "eye", preview);
        add(tr("화면에 고정"), "pin", [this, id] { pin(id); });
        add(tr("텍스트 추출 (OCR)"), "text.viewfinder", [this, id] { recognizeText(id); });
        add(tr("배경 제거"), "person.and.background.dotted", [this, id] { removeBackground(id); });
        add(tr("기본 앱으로 열기"), "photo", [this, id] { open(id); });
        break;
    case Kind::video:
        add(tr("다듬기…"), "scissors", [this, id] { trim(id); });
        add(tr("재생"), "play", preview);
        add(tr("GIF로 만들기"), "photo.stack", [this, id] { makeGIF(id); });
        add(tr("동영상 플레이어로 열기"), "film", [this, id] { openInQuickTime(id); });
        break;
    case Kind::gif:
        add(tr("다듬기…"), "scissors", [this, id] { trim(id); });
        add(tr("훑어보기"), "eye", preview);
        add(tr("기본 앱으로 열기"), "photo", [this, id] { open(id); });
        break;
    case Kind::text:
    case Kind::link:
        add(tr("훑어보기"), "eye", preview);
        add(tr("기본 앱으로 열기"), kind == Kind::text ? "doc.text" : "link", [this, id] { open(id); });
        break;
    }
    add(tr("파일 관리자에서 보기"), "magnifyingglass", [this, id] { reveal(id); });
    menu->addSeparator();

    // Closing makes sense only for a capture on the stack, and restoring only for one that is off
    // it, so the two sets of rows exclude each other.
    if (onStack) {
        add(tr("스택에서 닫기"), "xmark", [store, id] { store->close(id); });
        add(tr("스택 모두 저장"), "square.and.arrow.down.on.square", [this] { saveAll(); });
        add(tr("스택 모두 닫기"), "xmark.circle", [store] { store->closeAll(); });
    } else {
        add(tr("스택으로 복원"), "arrow.uturn.backward", [store, id] { store->restore(id); });
    }
    add(tr("휴지통으로 이동"), "trash", [store, id] { store->deleteItems({id}); });
    return menu;
}

} // namespace kivano
