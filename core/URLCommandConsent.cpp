/*
 * Holds the fixed list of URL commands that need consent and reduces name lists to that set in one
 * canonical form.
 */
#include "core/URLCommandConsent.h"

#include <algorithm>

namespace kivano::URLCommandConsent {

const QStringList& sensitiveCommands()
{
    static const QStringList commands = {"capture-fullscreen", "capture-previous-area", "record-screen",
                                         "start-recording", "add", "annotate"};
    return commands;
}

QStringList normalized(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names) {
        if (sensitiveCommands().contains(name) && !result.contains(name))
            result.append(name);
    }
    // Sorting makes lists with the same names compare equal, whatever their input order.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace kivano::URLCommandConsent
