/*
 * Looks up the name, title and symbol of a settings section in one constant table, using the
 * enumerator's value as the row index. Parsing a name runs the same lookup over the list of cases,
 * so both directions agree.
 */
#include "core/settings/SettingsSection.h"

#include <QCoreApplication>

namespace kivano::SettingsSections {

namespace {

struct SectionInfo {
    const char* name;
    const char* title;
    const char* symbol;
};

// Rows must stay in the order of the enum, with one row per section; a new section also needs its
// place in allCases or fromRawValue() will not find it.
const SectionInfo kSections[] = {
    {"general", QT_TRANSLATE_NOOP("SettingsSection", "일반"), "gearshape"},
    {"stack", QT_TRANSLATE_NOOP("SettingsSection", "스택·기록"), "square.stack.3d.up"},
    {"capture", QT_TRANSLATE_NOOP("SettingsSection", "캡처"), "camera.viewfinder"},
    {"recording", QT_TRANSLATE_NOOP("SettingsSection", "녹화"), "record.circle"},
    {"shortcuts", QT_TRANSLATE_NOOP("SettingsSection", "단축키"), "keyboard"},
};

const SectionInfo& info(SettingsSection section)
{
    return kSections[static_cast<int>(section)];
}

} // namespace

QString rawValue(SettingsSection section)
{
    return QString::fromLatin1(info(section).name);
}

std::optional<SettingsSection> fromRawValue(const QString& text)
{
    for (SettingsSection section : allCases) {
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

QString title(SettingsSection section)
{
    // The table only marks the titles for extraction; translating here, on each call, follows the
    // language in use at that moment.
    return QCoreApplication::translate("SettingsSection", info(section).title);
}

QString symbol(SettingsSection section)
{
    return QString::fromLatin1(info(section).symbol);
}

} // namespace kivano::SettingsSections
