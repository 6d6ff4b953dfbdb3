/*
 * Maps many identifiers onto fewer grabs: registrations_ holds what each identifier wants, users_
 * counts the identifiers per combination, and the grabber is called only when a count leaves or
 * returns to zero. Presses and losses come back through the grabber's signals and are turned into
 * handler calls or registrationLost.
 */
#include "platform/hotkeys/HotKeyCenter.h"

#include "platform/process/PerApplication.h"

namespace kivano {

HotKeyCenter::HotKeyCenter(std::unique_ptr<KeyGrabber> grabber) : grabber_(std::move(grabber))
{
    connect(grabber_.get(), &KeyGrabber::pressed, this, &HotKeyCenter::pressed);
    connect(grabber_.get(), &KeyGrabber::lost, this, &HotKeyCenter::lost);
}

HotKeyCenter& HotKeyCenter::shared()
{
    return PerApplication::object<HotKeyCenter>([] { return new HotKeyCenter(KeyGrabber::forPlatform()); });
}

bool HotKeyCenter::registerHotKey(quint32 id, quint32 keyCode, HotkeyModifiers modifiers, bool,
                                  std::function<void()> handler)
{
    // Dropped first, so an identifier registered again is not counted twice. The old key stays
    // gone even if the new grab fails.
    unregister(id);
    const Hotkey hotkey(keyCode, modifiers);
    int& users = users_[hotkey];
    if (users == 0 && !grabber_->grab(hotkey)) {
        // The lookup above inserted a zero count; it is taken out so that users_ lists held
        // combinations only.
        users_.remove(hotkey);
        return false;
    }
    ++users;
    registrations_[id] = {hotkey, std::move(handler)};
    return true;
}

void HotKeyCenter::unregister(quint32 id)
{
    const auto it = registrations_.find(id);
    if (it == registrations_.end())
        return;
    const Hotkey hotkey = it->second.hotkey;
    registrations_.erase(it);
    // With two identifiers on one key the count goes 2, 1, 0, and the last step releases the grab.
    if (--users_[hotkey] == 0) {
        users_.remove(hotkey);
        grabber_->ungrab(hotkey);
    }
}

void HotKeyCenter::pressed(const Hotkey& hotkey)
{
    for (const auto& [id, registration] : registrations_) {
        if (registration.hotkey == hotkey) {
            handle(id);
            // The map is ordered, so the first match has the lowest identifier. The loop must end
            // here because the handler may have changed the map.
            return;
        }
    }
}

void HotKeyCenter::lost(const Hotkey& hotkey)
{
    // No ungrab: the grabber has already given the combination up.
    users_.remove(hotkey);
    QList<quint32> ids;
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->second.hotkey == hotkey) {
            ids.append(it->first);
            it = registrations_.erase(it);
        } else {
            ++it;
        }
    }
    // Emitted after the loop, since a slot may register or unregister keys.
    for (quint32 id : ids)
        emit registrationLost(id);
}

void HotKeyCenter::handle(quint32 id)
{
    const auto it = registrations_.find(id);
    if (it == registrations_.end())
        return;
    // A copy: the handler may unregister its own key.
    const std::function<void()> handler = it->second.handler;
    if (handler)
        handler();
}

} // namespace kivano
