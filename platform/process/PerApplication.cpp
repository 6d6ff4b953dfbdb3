#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <vector>

namespace kivano::PerApplication {

namespace {

std::vector<std::function<void()>>& endings()
{
    static std::vector<std::function<void()>> list;
    return list;
}

std::function<void()> takeNewestEnding()
{
    const std::lock_guard lock(makingLock());
    std::vector<std::function<void()>>& list = endings();
    if (list.empty())
        return {};
    std::function<void()> end = std::move(list.back());
    list.pop_back();
    return end;
}

// An object ended here may make another on its way out: that one goes as well.
void endAll()
{
    while (const std::function<void()> end = takeNewestEnding())
        end();
}

} // namespace

std::recursive_mutex& makingLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void endWithApplication(std::function<void()> end)
{
    const std::lock_guard lock(makingLock());
    if (endings().empty())
        qAddPostRoutine(endAll);
    endings().push_back(std::move(end));
}

} // namespace kivano::PerApplication
