/*
 * Turns stored settings into picker entries, labels and sizes, keeping no state: results come from
 * the arguments, fixed lists and the current translation. Folder matching goes through
 * standardizedPath, and the two background functions convert between a stored background and its
 * position in the same list of choices.
 */
#include "core/settings/SettingsRules.h"

#include "core/shell/URLCommandConsent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace kivano::SettingsRules {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

QString textOrHyphen(const QJsonValue& value)
{
    // A number counts as non-text, so a build stored as 42 rather than "42" shows a hyphen.
    return value.isString() ? value.toString() : QStringLiteral("-");
}

} // namespace

QList<int> choices(const QList<int>& offered, int value)
{
    // With 5, 10, 30 offered, a stored 7 gives 5, 7, 10, 30. A list that already holds the value
    // keeps its own order, sorted or not.
    if (offered.contains(value))
        return offered;
    QList<int> result = offered;
    result.append(value);
    std::sort(result.begin(), result.end());
    return result;
}

QString standardizedPath(const QString& path)
{
    // Works on the text alone: symbolic links are not resolved, so a link and its target count as
    // different folders.
    return QDir::cleanPath(path);
}

QList<Folder> folders(const QList<Folder>& presets, const QString& currentFolder)
{
    const QString current = standardizedPath(currentFolder);
    const bool isPreset = std::any_of(presets.cbegin(), presets.cend(), [&](const Folder& preset) {
        return standardizedPath(preset.path) == current;
    });
    QList<Folder> result = presets;
    // The name is taken from the cleaned path because fileName() is empty after a trailing "/":
    // "/data/shots/" is shown as "shots". Presets keep their path as given; only this entry stores
    // the cleaned one.
    if (!isPreset)
        result.append({translated("다른 폴더: %1").arg(QFileInfo(current).fileName()), current});
    return result;
}

QString versionText(const QJsonObject& info)
{
    // Both texts go into one arg() call, so a "%2" inside the version is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(textOrHyphen(info.value(QLatin1String("CFBundleShortVersionString"))),
                                         textOrHyphen(info.value(QLatin1String("CFBundleVersion"))));
}

QString languageTitle(AppLanguage language, const QStringList& systemLanguages)
{
    const QString name = AppLanguage::nativeName(language.localizationFor(systemLanguages));
    if (language.value() == AppLanguage::system)
        return translated("시스템 기본 (%1)").arg(name);
    return name;
}

QString urlCommandSummary(const QStringList& stored, const std::function<QString(const QString&)>& title)
{
    const QStringList allowed = URLCommandConsent::normalized(stored);
    if (allowed.isEmpty())
        return translated("없음");
    QStringList titles;
    // Walks the sensitive commands instead of the stored list, so the titles do not depend on the
    // order in which commands were remembered.
    for (const QString& command : URLCommandConsent::sensitiveCommands()) {
        if (allowed.contains(command))
            titles.append(title(command));
    }
    return titles.join(QStringLiteral(", "));
}

int backgroundIndex(const CaptureBackground& stored)
{
    const QList<CaptureBackground> entries = CaptureBackground::allChoices();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Padding is left out of the match, since backgroundAt() lets any entry carry the user's
        // own padding.
        if (entries[i].kind == stored.kind && entries[i].preset == stored.preset)
            return int(i);
    }
    return 0;
}

CaptureBackground backgroundAt(int index, const CaptureBackground& stored)
{
    // value() returns a default-constructed background for an index outside the list, such as the
    // -1 of an empty selection.
    CaptureBackground chosen = CaptureBackground::allChoices().value(index);
    chosen.padding = stored.padding;
    return chosen;
}

int sidebarWidth(const QList<double>& titleWidths)
{
    double widest = 0;
    for (double width : titleWidths)
        widest = std::max(widest, width);
    // Rounded up so a fractional width is not cut: 130.4 gives 131 + 70 = 201, while 80.2 gives
    // 151 and is raised to 190. An empty list also gives the minimum.
    return std::max(minimumSidebarWidth, sidebarTitleAllowance + int(std::ceil(widest)));
}

} // namespace kivano::SettingsRules
