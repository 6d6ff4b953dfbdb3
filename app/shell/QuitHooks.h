#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivano {

class QuitGuard;

// What the application shell asks of quitting and relaunching.
struct QuitHooks {
    QuitGuard* quitGuard = nullptr;
    // Asks every annotation editor, then every trim editor, to close; true when none is left.
    std::function<bool()> closeAnnotationEditors;
    std::function<bool()> closeTrimEditors;
    // Starts a program that outlives this one; the error's description when it cannot start.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)> startDetached;
};

} // namespace kivano
