#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kivano {

// The sections of the settings window, in sidebar order; stored and exchanged as their case names.
enum class SettingsSection { general, stack, capture, recording, shortcuts };

namespace SettingsSections {

constexpr std::array<SettingsSection, 5> allCases = {SettingsSection::general, SettingsSection::stack,
                                                     SettingsSection::capture, SettingsSection::recording,
                                                     SettingsSection::shortcuts};

QString rawValue(SettingsSection section);
// Exactly one of the five case names (case-sensitive); none for anything else.
std::optional<SettingsSection> fromRawValue(const QString& text);
// The translated sidebar title ("일반").
QString title(SettingsSection section);
// The name of the sidebar symbol.
QString symbol(SettingsSection section);

} // namespace SettingsSections

} // namespace kivano
