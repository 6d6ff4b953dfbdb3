#include "platform/bundle/AppIdentity.h"

#include "core/DesktopChannel.h"
#include "platform/bundle/Bundle.h"

namespace kivano::AppIdentity {

QString productName()
{
    return DesktopChannel(Bundle::identifier()).productName();
}

} // namespace kivano::AppIdentity
