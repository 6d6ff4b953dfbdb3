/*
 * Picks the release to offer from a downloaded feed and decides when the next check is due. newest
 * limits the feed's size, parses it and passes each item through release, which validates all
 * fields before one is used. The signature is only decoded here, not checked against an archive.
 */
#include "core/install/UpdateRelease.h"

#include "core/install/BuildNumber.h"
#include "core/foundation/JsonFields.h"
#include "core/foundation/StrictBase64.h"
#include "core/install/UpdateFeed.h"

#include <nlohmann/json.hpp>

namespace kivano {

namespace {

std::optional<UpdateRelease> release(const nlohmann::json& item)
{
    const auto version = JsonFields::string(item, "version");
    const auto build = JsonFields::string(item, "build");
    const auto address = JsonFields::string(item, "url");
    const auto length = JsonFields::integer(item, "length");
    const auto signatureText = JsonFields::string(item, "ed25519");
    if (!version || version->isEmpty() || !build || build->isEmpty() || !address || !length || *length < 1
        || *length > UpdateRelease::kMaxArchiveBytes || !signatureText)
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || !UpdateFeed::isAllowed(url))
        return std::nullopt;
    const auto signature = strictBase64(*signatureText);
    if (!signature || signature->size() != UpdateRelease::kSignatureBytes)
        return std::nullopt;
    return UpdateRelease{*version, *build, url, *length, *signature};
}

} // namespace

Expected<std::optional<UpdateRelease>, UpdateRelease::FeedError> UpdateRelease::newest(const QByteArray& feed,
                                                                                       const QString& runningBuild)
{
    // Checked before parsing, so an oversized feed costs no parsing work.
    if (feed.size() > kMaxFeedBytes)
        return unexpected(FeedError::tooLarge);
    // With exceptions turned off, malformed JSON gives a discarded value, which is no object and
    // so ends as notAFeed.
    const nlohmann::json document = nlohmann::json::parse(feed.begin(), feed.end(), nullptr, false);
    if (!document.is_object() || !document.contains("items") || !document["items"].is_array())
        return unexpected(FeedError::notAFeed);
    std::optional<UpdateRelease> best;
    for (const nlohmann::json& item : document["items"]) {
        // An item that fails is skipped, so one bad entry doesn't hide the good ones.
        const auto candidate = item.is_object() ? release(item) : std::nullopt;
        if (!candidate || !BuildNumber::isOlder(runningBuild, candidate->build))
            continue;
        // The feed's order doesn't matter: for running build 10, items 12, 15 and 9 give 15. Of
        // two equal builds the first listed stays.
        if (!best || BuildNumber::isOlder(best->build, candidate->build))
            best = candidate;
    }
    return best;
}

bool UpdateSchedule::isDue(std::optional<double> lastCheck, double now)
{
    // The last test is needed because a future date gives a negative difference, which would hold
    // checks back until the clock caught up. After a check at 1,000 the next is due from 87,400,
    // or at once if the clock reads 999.
    return !lastCheck || now - *lastCheck >= kIntervalSeconds || *lastCheck > now;
}

} // namespace kivano
