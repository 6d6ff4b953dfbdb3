/*
 * Derives the product name from the release channel of the compiled-in bundle identifier.
 */
#include "platform/bundle/AppIdentity.h"

#include "core/store/DesktopChannel.h"
#include "platform/bundle/Bundle.h"

namespace kivano::AppIdentity {

QString productName()
{
    return DesktopChannel(Bundle::identifier()).productName();
}

} // namespace kivano::AppIdentity
