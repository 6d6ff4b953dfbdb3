#pragma once

#include "core/store/AppLanguage.h"
#include "core/capture/CaptureBackground.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kivano {

// The rules behind what the settings window offers and shows, over plain values.
namespace SettingsRules {

// One export-folder choice: the text shown and the folder's standardized path.
struct Folder {
    QString name;
    QString path;
    friend bool operator==(const Folder&, const Folder&) = default;
};

// The sidebar is never narrower than this, in points.
inline constexpr int minimumSidebarWidth = 190;
// Room beside the widest title for the symbol and the list's insets, in points.
inline constexpr int sidebarTitleAllowance = 70;

// The choices of a picker: `offered` unchanged when it holds `value`, otherwise with `value`
// added and sorted ascending, so the stored value always shows.
QList<int> choices(const QList<int>& offered, int value);

// The path without "." or ".." parts and without a trailing "/", so spellings of one folder
// compare equal.
QString standardizedPath(const QString& path);

// The presets, then the current folder as "다른 폴더: <name>" when it is none of them.
QList<Folder> folders(const QList<Folder>& presets, const QString& currentFolder);

// "<short version> (<build>)" from the bundle information; a missing or non-text value is "-".
QString versionText(const QJsonObject& info);

// The language picker's title: the native name of Korean and English, and for `system`
// "시스템 기본 (<native name>)" of the language the system languages lead to.
QString languageTitle(AppLanguage language, const QStringList& systemLanguages);

// The remembered URL commands by title, in the order of the sensitive commands, or "없음".
QString urlCommandSummary(const QStringList& stored, const std::function<QString(const QString&)>& title);

// The index into CaptureBackground::allChoices() of the entry with the stored kind and preset;
// 0 when none has them.
int backgroundIndex(const CaptureBackground& stored);
// The entry at `index` with the stored padding kept.
CaptureBackground backgroundAt(int index, const CaptureBackground& stored);

// Wide enough for the widest title (`titleWidths` in points).
int sidebarWidth(const QList<double>& titleWidths);

} // namespace SettingsRules

} // namespace kivano
