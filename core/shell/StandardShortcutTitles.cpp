/*
 * Supplies the translated titles of the standard shortcuts. The table holds the Korean source
 * texts, which QT_TRANSLATE_NOOP merely marks for the translation tools, and title() looks up the
 * translation when it is called. The context "StandardShortcut" has to be the same in the markers
 * and in the lookup, or the translations are not found.
 */
#include "core/shell/StandardShortcut.h"

#include <QCoreApplication>

namespace kivano::StandardShortcuts {

namespace {

// In case order.
const char* const kTitles[] = {
    QT_TRANSLATE_NOOP("StandardShortcut", "실행 취소"),
    QT_TRANSLATE_NOOP("StandardShortcut", "실행 복귀"),
    QT_TRANSLATE_NOOP("StandardShortcut", "오려두기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "복사"),
    QT_TRANSLATE_NOOP("StandardShortcut", "붙여넣기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "서식 없이 붙여넣기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "모두 선택"),
    QT_TRANSLATE_NOOP("StandardShortcut", "저장"),
    QT_TRANSLATE_NOOP("StandardShortcut", "다른 이름으로 저장"),
    QT_TRANSLATE_NOOP("StandardShortcut", "닫기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "창 닫기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "모두 닫기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "종료"),
    QT_TRANSLATE_NOOP("StandardShortcut", "새로 만들기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "열기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "프린트"),
    QT_TRANSLATE_NOOP("StandardShortcut", "찾기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "다음 찾기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "새 탭"),
    QT_TRANSLATE_NOOP("StandardShortcut", "닫은 탭 다시 열기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "새로고침"),
    QT_TRANSLATE_NOOP("StandardShortcut", "최소화"),
    QT_TRANSLATE_NOOP("StandardShortcut", "모두 최소화"),
    QT_TRANSLATE_NOOP("StandardShortcut", "가리기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "다른 앱 가리기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "설정"),
    QT_TRANSLATE_NOOP("StandardShortcut", "전체 화면"),
    QT_TRANSLATE_NOOP("StandardShortcut", "화면 잠금"),
    QT_TRANSLATE_NOOP("StandardShortcut", "이모지와 기호"),
    QT_TRANSLATE_NOOP("StandardShortcut", "강제 종료"),
    QT_TRANSLATE_NOOP("StandardShortcut", "Dock 가리기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "도구 막대"),
    QT_TRANSLATE_NOOP("StandardShortcut", "속성 보기"),
    QT_TRANSLATE_NOOP("StandardShortcut", "새 폴더"),
    QT_TRANSLATE_NOOP("StandardShortcut", "홈 폴더"),
    QT_TRANSLATE_NOOP("StandardShortcut", "폴더로 이동"),
    QT_TRANSLATE_NOOP("StandardShortcut", "응용 프로그램 폴더"),
    QT_TRANSLATE_NOOP("StandardShortcut", "데스크탑 폴더"),
    QT_TRANSLATE_NOOP("StandardShortcut", "문서 폴더"),
    QT_TRANSLATE_NOOP("StandardShortcut", "다운로드 폴더"),
};

// Stops the build when a case is added without a title or the other way round: downloadsFolder has
// the value 39, so 40 titles are required. It checks the number only; two swapped titles would
// still compile.
static_assert(std::size(kTitles) == int(StandardShortcut::downloadsFolder) + 1);

} // namespace

// Takes the enum value as the index, so the argument must be a declared case.
QString title(StandardShortcut shortcut)
{
    // Translating on each call rather than storing the result lets a newly installed translator
    // take effect at the next call. Without a matching translation Qt returns the Korean source
    // text.
    return QCoreApplication::translate("StandardShortcut", kTitles[int(shortcut)]);
}

} // namespace kivano::StandardShortcuts
