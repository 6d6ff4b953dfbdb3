/*
 * Decides which URL commands must ask the user first and which remembered answers count.
 * requiresConsent judges a single call by its command, query names and recording state. The
 * remembered list is handled separately: isAllowed and normalized both check names against
 * sensitiveCommands, so a name outside that list is neither honoured nor kept.
 */
#include "core/shell/URLCommandConsent.h"

#include <algorithm>

namespace kivano::URLCommandConsent {

const QStringList& sensitiveCommands()
{
    static const QStringList commands = {"capture-fullscreen", "capture-previous-area", "record-screen",
                                         "start-recording", "add", "annotate"};
    return commands;
}

bool requiresConsent(const QString& command, const QSet<QString>& queryNames, bool recordingPrepared)
{
    static const QStringList always = {"capture-fullscreen", "capture-previous-area", "start-recording", "add"};
    static const QStringList regionNames = {"x", "y", "width", "height", "display"};
    if (always.contains(command))
        return true;
    if (command == QLatin1String("record-screen")) {
        // The presence of one region name is enough, whatever its value: record-screen with only
        // "x" asks, and without region names it asks only while a recording is prepared.
        return recordingPrepared || std::any_of(regionNames.cbegin(), regionNames.cend(),
                                                [&](const QString& name) { return queryNames.contains(name); });
    }
    if (command == QLatin1String("annotate"))
        return queryNames.contains(QStringLiteral("path"));
    return false;
}

bool isAllowed(const QString& command, const QStringList& allowed)
{
    return sensitiveCommands().contains(command) && allowed.contains(command);
}

QStringList normalized(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names) {
        if (sensitiveCommands().contains(name) && !result.contains(name))
            result.append(name);
    }
    std::sort(result.begin(), result.end());
    return result;
}

QStringList allowing(const QString& command, const QStringList& allowed)
{
    // A command that is not sensitive is dropped again by the filter, so adding it leaves just the
    // normalised old list.
    return normalized(allowed + QStringList{command});
}

} // namespace kivano::URLCommandConsent
