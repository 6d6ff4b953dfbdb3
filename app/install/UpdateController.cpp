#include "app/install/UpdateController.h"

namespace kivano {

std::shared_ptr<UpdateController> UpdateController::make()
{
    // No build names an update feed yet; the updater that reads one comes with installation.
    return nullptr;
}

} // namespace kivano
