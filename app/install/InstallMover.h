#pragma once

#include "core/install/InstallOffer.h"

#include <QString>
#include <optional>
#include <utility>

namespace kivano {

class UserDefaults;

// Offers at launch to move the running app folder into ~/Applications, or to replace an older
// copy there, and does it: the copy is staged beside the destination, checked, swapped in with
// one rename, and only then is the old copy put in the Trash. Runs before the single-instance
// lock; true means this copy has started another one and quits.
namespace InstallMover {

inline const QString dontAskKey = QStringLiteral("installLocation.dontAsk");

struct Prompt {
    QString title;
    QString message;
    QString confirm;
    QString cancel;
    bool allowsDontAsk = false;
    // Old and new version, for a replacement.
    std::optional<std::pair<QString, QString>> versions;
    bool animatesMove = false;
};

struct Current {
    InstallOffer offer;
    InstallPlacement placement = InstallPlacement::elsewhere;
    QString source;
    QString destination;
};

// "~/Applications".
QString applicationsFolder();
// The folder name the program goes under there, from its information or else the folder's own
// name; none when that is not one plain name that does not hide itself.
std::optional<QString> folderName(const QJsonObject& info, const QString& source);
// The offer for the running app folder; none for a run from a build tree or a product name that
// is not one plain folder name. Reads files only.
std::optional<Current> currentOffer(bool dontAsk);
std::optional<Current> offerFor(const QString& source, const QJsonObject& info, bool dontAsk);
std::optional<Prompt> prompt(const InstallOffer& offer, InstallPlacement placement, const QString& version);

// Installs the app folder `source` at `destination`: ends the copies running from there, stages
// a copy, checks its information, swaps it in and trashes the old copy; with `removingSource`
// the source goes to the Trash too. The error's description on failure, when nothing at the
// destination has changed.
std::optional<QString> install(const QString& source, const QString& destination, bool removingSource);
// Puts the checked app folder at `staging` in place of the one at `destination` with the same
// swap as an install, then trashes the old copy (left beside it, for the launch clean-up, when
// the Trash refuses). The error's description when nothing changed.
std::optional<QString> swapInUpdate(const QString& staging, const QString& destination);
// Staging folders that an interrupted install or update left in ~/Applications go to the Trash;
// a copy set aside by a swap that did not finish comes back when nothing took its place.
void cleanUpStale(const QString& name);
// The same for the running app folder's name. Only while holding the single-instance lock: the
// copy that holds it may have an update waiting there.
void cleanUpStaleAtLaunch();

// Whether a launch must run the mover before it may hand over to a running copy.
bool hasOffer(const UserDefaults& defaults);
bool offerAtLaunch(UserDefaults& defaults);

} // namespace InstallMover

} // namespace kivano
