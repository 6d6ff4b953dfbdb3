#pragma once

#include <QString>

namespace kivano::AppIdentity {

// The product name of the running build ("Kivano", "Kivano Beta" or "Kivano Dev").
QString productName();

} // namespace kivano::AppIdentity
