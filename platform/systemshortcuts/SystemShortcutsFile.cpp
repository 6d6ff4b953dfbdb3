/*
 * Answers every call by parsing the JSON file afresh, so edits made elsewhere show at the next
 * call and nothing is cached. An unreadable or malformed file becomes an empty object, and missing
 * or wrongly typed values become none, which each method then turns into its own default. Only
 * setEnabled() writes, and it rewrites the whole document.
 */
#include "platform/systemshortcuts/SystemShortcutsFile.h"

#include "platform/files/SafeFile.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace kivano {

namespace {

using json = nlohmann::json;

json load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return json::object();
    // The last argument turns exceptions off: a parse failure gives a discarded value, which is no
    // object and so becomes an empty one below.
    json document = json::parse(file.readAll().toStdString(), nullptr, false);
    return document.is_object() ? document : json::object();
}

// The entry of one screenshot shortcut, or null.
const json* entry(const json& document, qint32 id)
{
    const auto screenshot = document.find("screenshot");
    if (screenshot == document.end() || !screenshot->is_object())
        return nullptr;
    const auto it = screenshot->find(std::to_string(id));
    // The result points into `document`, so callers keep the document in a variable for as long as
    // they use the entry. Keys are decimal text: id 30 finds "30".
    return it != screenshot->end() && it->is_object() ? &*it : nullptr;
}

// Gives a whole number from 0 to `max`, or none. With a limit of 0xFFFF, 65535 passes and 65536
// does not, so the caller can narrow the result without losing bits.
std::optional<quint64> unsignedValue(const json& object, const char* key, quint64 max)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // Negative numbers must go before the conversion: -1 would turn into the largest quint64 and
    // pass as `flags`, whose limit is UINT64_MAX.
    if (!it->is_number_unsigned() && it->get<qint64>() < 0)
        return std::nullopt;
    const quint64 value = it->get<quint64>();
    return value <= max ? std::optional(value) : std::nullopt;
}

std::optional<bool> boolValue(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? std::optional(it->get<bool>()) : std::nullopt;
}

} // namespace

SystemShortcutsFile::SystemShortcutsFile(QString path) : path_(std::move(path)) {}

std::unique_ptr<SystemShortcutsBackend> SystemShortcutsFile::fromEnvironment()
{
    const QString path = qEnvironmentVariable("KIVANO_SYSTEM_SHORTCUTS_FILE");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<SystemShortcutsFile>(path);
}

std::optional<SystemShortcutsBackend::Value> SystemShortcutsFile::read(qint32 id)
{
    const json document = load(path_);
    const json* shortcut = entry(document, id);
    if (!shortcut)
        return std::nullopt;
    const auto keyCode = unsignedValue(*shortcut, "keyCode", 0xFFFF);
    const auto flags = unsignedValue(*shortcut, "flags", UINT64_MAX);
    // Half a shortcut is no shortcut: both numbers must be present and in range.
    if (!keyCode || !flags)
        return std::nullopt;
    return Value{quint16(*keyCode), *flags};
}

bool SystemShortcutsFile::isEnabled(qint32 id)
{
    const json document = load(path_);
    const json* shortcut = entry(document, id);
    return shortcut && boolValue(*shortcut, "enabled").value_or(false);
}

bool SystemShortcutsFile::setEnabled(qint32 id, bool on)
{
    json document = load(path_);
    // Only an entry that exists is switched. Without this check the chained operator[] below would
    // create the missing levels and leave an entry without a key.
    if (!entry(document, id))
        return false;
    document["screenshot"][std::to_string(id)]["enabled"] = on;
    return SafeFile::atomicWrite(path_, QByteArray::fromStdString(document.dump(2))).has_value();
}

bool SystemShortcutsFile::userWantsEnabled(qint32 id)
{
    const json document = load(path_);
    const json* shortcut = entry(document, id);
    // A missing entry or setting means yes here, whereas isEnabled() takes both as off.
    return !shortcut || boolValue(*shortcut, "userEnabled").value_or(true);
}

QList<Hotkey> SystemShortcutsFile::listEnabled()
{
    QList<Hotkey> list;
    const json document = load(path_);
    const auto symbolic = document.find("symbolic");
    if (symbolic == document.end() || !symbolic->is_array())
        return list;
    for (const json& item : *symbolic) {
        // An item that is off or damaged is left out on its own; the rest of the list still
        // counts.
        if (!item.is_object() || !boolValue(item, "enabled").value_or(false))
            continue;
        const auto keyCode = unsignedValue(item, "keyCode", UINT32_MAX);
        const auto modifiers = unsignedValue(item, "modifiers", UINT32_MAX);
        if (keyCode && modifiers)
            list.append(Hotkey(quint32(*keyCode), HotkeyModifiers{quint32(*modifiers)}));
    }
    return list;
}

} // namespace kivano
