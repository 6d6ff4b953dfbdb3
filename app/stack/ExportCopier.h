#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace kivano::ExportCopier {

struct Entry {
    QUuid id;
    QString path; // the capture file
};

struct Outcome {
    QList<QUuid> saved;           // in the order given
    std::optional<QString> error; // the first failure, which ended the batch
};

// Copies each file into `folder` (made when missing) under its own name, numbered when the name
// is taken; an existing file is never replaced. Stops at the first failure. Blocking: run it off
// the GUI thread. The copies are the user's to share: their mode follows the umask, unlike the
// store's private files.
Outcome saveCopies(const QList<Entry>& entries, const QString& folder);

enum class Replaced { copied, sameFile };
struct ReplaceOutcome {
    std::optional<Replaced> result;
    QString error; // set when result is none
};

// Puts a copy of `source` at `target`, replacing a file there only once the copy is complete:
// the copy is written beside the target without a name and then renamed over it. Choosing
// the source itself changes nothing; a folder at `target` is never replaced. The mode follows the
// umask, as for saveCopies.
ReplaceOutcome replaceWithCopy(const QString& source, const QString& target);

} // namespace kivano::ExportCopier
