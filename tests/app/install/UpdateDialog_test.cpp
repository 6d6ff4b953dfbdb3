/*
 * Shows the update dialog for a ready update, for no update and for a failed check, then reads it
 * back as a user would see it. The helpers look through the application's top-level widgets for a
 * visible message box with the dialog's object name and pick buttons by their label, so both tests
 * depend on those exact strings. Dialogs outlive the call that shows them, which is why each test
 * waits for or closes its own.
 */
#include "app/install/UpdateDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

QMessageBox* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == "updateDialog" && box->isVisible())
            return box;
    }
    return nullptr;
}

QPushButton* buttonNamed(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

void closeDialogs()
{
    // The loop ends only because close() hides the box, so the next search no longer finds it.
    while (QMessageBox* box = shownDialog())
        box->close();
    // No event loop runs here, so deletions queued with deleteLater need this push.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(UpdateDialog, AReadyUpdateInstallsOnlyWhenTheUserSaysSo)
{
    // The count starts again for each button: the first click must add one install, the second
    // none.
    for (const bool installNow : {true, false}) {
        int installs = 0;
        UpdateDialog::show({UserCheckOutcome::Kind::readyToInstall, "1.5", {}}, [&] { ++installs; });
        QMessageBox* box = shownDialog();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "새 버전 1.5을 설치할 준비가 되었습니다");
        QPushButton* now = buttonNamed(*box, "설치 후 다시 실행");
        QPushButton* later = buttonNamed(*box, "나중에");
        ASSERT_TRUE(now && later);
        EXPECT_EQ(box->defaultButton(), now);
        QTest::mouseClick(installNow ? now : later, Qt::LeftButton);
        EXPECT_EQ(installs, installNow ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([] { return shownDialog() == nullptr; }, 5000));
    }
}

TEST(UpdateDialog, UpToDateAndFailuresSayWhatHappenedOneAtATime)
{
    UpdateDialog::show({UserCheckOutcome::Kind::upToDate, {}, {}}, [] { ADD_FAILURE() << "nothing to install"; });
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->text(), "최신 버전을 쓰고 있습니다");
    EXPECT_EQ(shownDialog()->buttons().size(), 1);

    UpdateDialog::show({UserCheckOutcome::Kind::failed, {}, "업데이트 정보를 받지 못했습니다."}, [] {});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMessageBox* box = shownDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "업데이트를 확인하지 못했습니다");
    EXPECT_EQ(box->informativeText(), "업데이트 정보를 받지 못했습니다.");
    // shownDialog() returns the first match and would miss a second box, so the visible ones are
    // counted.
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += widget->objectName() == "updateDialog" && widget->isVisible();
    EXPECT_EQ(shown, 1) << "the earlier dialog closed";
    closeDialogs();
}
