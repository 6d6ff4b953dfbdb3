/*
 * Copies the values of environment variables when made and writes them back when destroyed; in
 * between they can all be cleared.
 */
#include "support/SavedEnvironment.h"

namespace kivano::test {

SavedEnvironment::SavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        saved_.append({name, qgetenv(name)});
}

SavedEnvironment::~SavedEnvironment()
{
    for (const auto& [name, value] : saved_) {
        // Null stands for a variable that was unset.
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

void SavedEnvironment::unsetAll() const
{
    for (const auto& [name, value] : saved_)
        qunsetenv(name.constData());
}

} // namespace kivano::test
