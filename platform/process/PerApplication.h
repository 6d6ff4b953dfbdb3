#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>

namespace kivano {

// The objects of which a running application has one (the store, the controllers, the hot-key
// centre, the defaults): each is made on its first use and destroyed when the application ends,
// the newest first, so an object goes before those it was made from. An application made later
// in the same process makes its own again, from the environment it starts in.
namespace PerApplication {

// Runs `end` when the running application ends (or the next one, when none runs yet).
void endWithApplication(std::function<void()> end);

// Held while an object is made: two threads asking at once get the same one.
std::recursive_mutex& makingLock();

// The application's object of type T made by `make` (which returns a new T), one for each place
// that asks for it.
template <typename T, typename Make>
T& object(Make make)
{
    static std::atomic<T*> made = nullptr;
    if (T* existing = made.load(std::memory_order_acquire))
        return *existing;
    const std::lock_guard lock(makingLock());
    if (!made.load(std::memory_order_relaxed)) {
        made.store(make(), std::memory_order_release);
        endWithApplication([] { delete made.exchange(nullptr); });
    }
    return *made.load(std::memory_order_relaxed);
}

// How the application's object of type T is made, with its collaborators: given once, by the
// process's entry (or a test's), before the first application asks for the object.
template <typename T>
std::function<T*()>& maker()
{
    static std::function<T*()> make;
    return make;
}

// The application's object of type T, made on first use by its maker.
template <typename T>
T& object()
{
    return object<T>([] {
        Q_ASSERT_X(maker<T>(), "PerApplication::object", "the process's entry gives the object's maker first");
        return maker<T>()();
    });
}

} // namespace PerApplication

} // namespace kivano
