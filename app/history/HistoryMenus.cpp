/*
 * Builds the context menu for one record or for a multiple selection, and asks before a batch goes
 * to the Trash when the selection calls for it. menu() chooses between the two kinds of menu. The
 * rows carry copies of ids or of the selection, so they still act on the same captures if the
 * grid's list is replaced while the menu is open. Most rows call the store or the item actions
 * directly, while the preview and the batch Trash row come back to the controller through a
 * guarded pointer.
 */
#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryGridController.h"
#include "app/stack/ItemActions.h"
#include "app/store/CaptureStore.h"
#include "app/widgets/ClosureMenuItem.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace kivano {

namespace {

using Kind = CaptureItem::Kind;

// The menu is passed as the row's parent, tying the row and the closure it holds to the menu's
// lifetime.
void addRow(QMenu* menu, const QString& title, std::function<void()> handler)
{
    menu->addAction(new ClosureMenuItem(title, {}, {}, Qt::NoModifier, std::move(handler), menu));
}

// The text with its last two words joined by a no-break space: wrapped, it never ends on a word
// alone.
QString withoutLoneLastWord(QString text)
{
    // "one two three" gets its no-break space between "two" and "three". Text with no space gives
    // -1 and stays unchanged, as does text whose only space comes first.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space > 0)
        text[space] = QChar(0x00A0);
    return text;
}

} // namespace

QString HistoryGridController::exportFolderName() const
{
    // cleanPath() drops a trailing slash, after which fileName() would otherwise be empty:
    // "/home/Shots/" gives "Shots". exportFolder has to be set, since calling an empty
    // std::function throws.
    return QFileInfo(QDir::cleanPath(env_.exportFolder())).fileName();
}

QMenu* HistoryGridController::menu(int index)
{
    // A selection of two or more decides the menu whatever the index is, so the view has to settle
    // the selection before it asks. With one or none selected, the record at the index counts,
    // even if it is not the selected one.
    const QList<CaptureItem> selected = selectedItems();
    if (selected.size() > 1)
        return batchMenu(HistorySelection(selected));
    if (index >= 0 && index < items_.size())
        return menuFor(items_[index]);
    return nullptr;
}

QMenu* HistoryGridController::menuFor(const CaptureItem& item)
{
    auto* menu = new QMenu;
    const QUuid id = item.id;
    CaptureStore* store = env_.store;
    ItemActions* actions = env_.actions;
    QPointer<HistoryGridController> self(this);
    const auto quickLook = [self, id] {
        if (self)
            self->quickLook(id);
    };

    if (item.isOnStack)
        addRow(menu, tr("스택에서 닫기"), [store, id] { store->close(id); });
    else
        addRow(menu, tr("스택으로 복원"), [store, id] { store->restore(id); });
    addRow(menu, tr("복사"), [actions, id] { actions->copy(id, false); });
    addRow(menu, tr("%1에 저장").arg(exportFolderName()), [actions, id] { actions->save(id, false); });
    addRow(menu, tr("다른 이름으로 저장…"), [actions, id] { actions->saveAs(id); });
    menu->addSeparator();
    // The same call can stand under different titles: quickLook is the play row for a video, and
    // edit() is the trim row for videos and GIFs.
    switch (item.kind()) {
    case Kind::image:
        addRow(menu, tr("편집…"), [actions, id] { actions->edit(id); });
        addRow(menu, tr("훑어보기"), quickLook);
        addRow(menu, tr("화면에 고정"), [actions, id] { actions->pin(id); });
        addRow(menu, tr("텍스트 추출 (OCR)"), [actions, id] { actions->recognizeText(id); });
        addRow(menu, tr("배경 제거"), [actions, id] { actions->removeBackground(id); });
        addRow(menu, tr("기본 앱으로 열기"), [actions, id] { actions->open(id); });
        break;
    case Kind::video:
        addRow(menu, tr("재생"), quickLook);
        addRow(menu, tr("다듬기…"), [actions, id] { actions->edit(id); });
        addRow(menu, tr("GIF로 만들기"), [actions, id] { actions->makeGIF(id); });
        addRow(menu, tr("동영상 플레이어로 열기"), [actions, id] { actions->openInQuickTime(id); });
        break;
    case Kind::gif:
        addRow(menu, tr("훑어보기"), quickLook);
        addRow(menu, tr("다듬기…"), [actions, id] { actions->edit(id); });
        addRow(menu, tr("기본 앱으로 열기"), [actions, id] { actions->open(id); });
        break;
    case Kind::text:
    case Kind::link:
        addRow(menu, tr("훑어보기"), quickLook);
        addRow(menu, tr("기본 앱으로 열기"), [actions, id] { actions->open(id); });
        break;
    }
    addRow(menu, tr("파일 관리자에서 보기"), [actions, id] { actions->reveal(id); });
    menu->addSeparator();
    // A single capture goes to the Trash at once; only the batch menu leads to the question in
    // moveToTrash().
    addRow(menu, tr("휴지통으로 이동"), [store, id] { store->deleteItems({id}); });
    return menu;
}

QMenu* HistoryGridController::batchMenu(const HistorySelection& selection)
{
    auto* menu = new QMenu;
    CaptureStore* store = env_.store;
    ItemActions* actions = env_.actions;
    const QList<QUuid> all = selection.ids();
    // Restoring and closing each get only the ids they apply to, and a row with nothing to act on
    // is left out. If three of five captures are closed and two are on the stack, the rows count 3
    // and 2, while saving and the Trash count all 5.
    const QList<QUuid> closed = HistorySelection(selection.closed()).ids();
    const QList<QUuid> onStack = HistorySelection(selection.onStack()).ids();
    if (!closed.isEmpty())
        addRow(menu, tr("스택으로 복원 (%1개)").arg(closed.size()), [store, closed] { store->restore(closed); });
    if (!onStack.isEmpty())
        addRow(menu, tr("스택에서 닫기 (%1개)").arg(onStack.size()), [actions, onStack] { actions->close(onStack); });
    menu->addSeparator();
    addRow(menu, tr("%1에 저장 (%2개)").arg(exportFolderName()).arg(all.size()), [actions, all] { actions->save(all); });
    menu->addSeparator();
    QPointer<HistoryGridController> self(this);
    addRow(menu, tr("휴지통으로 이동 (%1개)").arg(all.size()), [self, selection] {
        if (self)
            self->moveToTrash(selection);
    });
    return menu;
}

void HistoryGridController::moveToTrash(const HistorySelection& selection)
{
    // The ids and the store are copied to locals so that the button's closure does not need this
    // controller, which may be gone when the answer comes.
    const QList<QUuid> ids = selection.ids();
    CaptureStore* store = env_.store;
    if (!selection.needsTrashConfirmation()) {
        store->deleteItems(ids);
        return;
    }
    QWidget* window = view_->window();
    // A hidden window cannot carry the question, so the box then gets no parent and is run by
    // exec() below.
    const bool shown = window->isVisible();
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), tr("%1개 항목을 휴지통으로 이동할까요?").arg(ids.size()),
                                QMessageBox::NoButton, shown ? window : nullptr);
    box->setInformativeText(
        withoutLoneLastWord(tr("파일은 휴지통으로 가고 기록에서 빠집니다. 편집 전 원본과 편집 내용은 함께 지워져 되돌릴 수 없습니다.")));
    QPushButton* trash = box->addButton(tr("휴지통으로 이동"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(tr("취소"), QMessageBox::RejectRole);
    // Return confirms the move, while Escape is tied to the cancel button.
    box->setDefaultButton(trash);
    box->setEscapeButton(cancel);
    // The box deletes itself once closed, which also turns trashQuestion_ null, so nothing may
    // touch it after exec() returns.
    box->setAttribute(Qt::WA_DeleteOnClose);
    trashQuestion_ = box;
    // Only the first button deletes; "취소", Escape and closing the question keep everything.
    connect(box, &QMessageBox::buttonClicked, box, [store, ids, trash](QAbstractButton* clicked) {
        if (clicked == trash)
            store->deleteItems(ids);
    });
    if (!shown) {
        box->exec();
        return;
    }
    // open() returns at once and blocks only this window; the deletion happens later, in the
    // closure above.
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace kivano
