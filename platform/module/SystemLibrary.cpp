/*
 * Opens a library, notes each symbol it lacks, and closes it again only when one was missing. The
 * functions are looked up first and complete() is asked after them; once it says yes, the
 * destructor leaves the library open, so the pointers outlive this object.
 */
#include "platform/module/SystemLibrary.h"

#include "platform/log/Log.h"

#include <dlfcn.h>

namespace kivano {

SystemLibrary::SystemLibrary(const char* soname)
    : soname_(soname)
{
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    // Read at once, since a later loader call would replace the message.
    if (!handle_)
        openError_ = QString::fromLocal8Bit(dlerror());
}

SystemLibrary::~SystemLibrary()
{
    if (handle_ && !missing_.isEmpty())
        dlclose(handle_);
}

void* SystemLibrary::symbol(const char* name)
{
    void* found = handle_ ? dlsym(handle_, name) : nullptr;
    if (handle_ && !found)
        missing_.append(QString::fromLatin1(name));
    return found;
}

bool SystemLibrary::complete() const
{
    if (!handle_)
        qCWarning(Log::app).noquote() << QStringLiteral("%1 could not be loaded: %2").arg(soname_, openError_);
    else if (!missing_.isEmpty())
        qCWarning(Log::app).noquote()
            << QStringLiteral("%1 could not be loaded: it lacks %2").arg(soname_, missing_.join(", "));
    return handle_ && missing_.isEmpty();
}

} // namespace kivano
