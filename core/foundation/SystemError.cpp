/*
 * Turns the stored error number into readable text through strerror, decoded from the locale's
 * 8-bit encoding.
 */
#include "core/foundation/SystemError.h"

#include <cstring>

namespace kivano {

QString SystemError::text() const
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace kivano
