/*
 * Fetches the content of an X selection through a requestor window on a private connection,
 * blocking the calling thread until it is done. A Requestor lives for one read: it asks the owner
 * to put the converted content into a property of its window, waits for the notification, then
 * takes the property whole or, when its type is INCR, piece by piece. Sizes are checked before the
 * bytes are fetched. The time limit starts again for each wait, so a long incremental transfer may
 * take longer than one limit in all.
 */
#include "platform/x11/SelectionReader.h"

#include "platform/x11/X11.h"

#include <QDeadlineTimer>
#include <functional>
#include <optional>
#include <poll.h>

namespace kivano::X11 {

namespace {

using Event = Reply<xcb_generic_event_t>;

// The server creates the atom when it does not know the name, so None comes back only when the
// request itself fails.
xcb_atom_t intern(xcb_connection_t* c, const QByteArray& name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event that `matches`, others dropped; null when the time runs out or the connection
// breaks.
Event waitFor(xcb_connection_t* c, int timeoutMs, const std::function<bool(const xcb_generic_event_t*)>& matches)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The queue is emptied before sleeping, because poll() watches the socket alone: an event
        // that xcb already took in while fetching a reply would not wake it.
        while (xcb_generic_event_t* next = xcb_poll_for_event(c)) {
            Event event(next);
            if (matches(event.get()))
                return event;
        }
        // One deadline covers the whole wait, so unrelated events do not extend it. With 500 ms
        // and such an event after 200, the next poll gets 300.
        const qint64 left = deadline.remainingTime();
        if (xcb_connection_has_error(c) || left == 0)
            return nullptr;
        pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&entry, 1, int(left));
    }
}

// A property on our requestor window: its type and the bytes it holds, or its first bytes.
struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    // The full size in bytes on the server, also when `value` holds less.
    quint32 length = 0;
    QByteArray value;
};

// Reads up to `bytes` of the property; deleting it tells the owner it was taken.
std::optional<Property> readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, quint32 bytes,
                                     bool remove)
{
    // The protocol counts the length in units of 4 bytes, hence the rounding up: 5 bytes ask for 2
    // units. Asking for 0 gives the type and size without content. The server deletes the property
    // only when the read reached its end, so a partial read leaves it in place even with `remove`.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (bytes + 3) / 4), nullptr));
    if (!reply)
        return std::nullopt;
    const int read = xcb_get_property_value_length(reply.get());
    // What was read plus what remains: 4 bytes taken from a property of 10 give 4 + 6.
    return Property{reply->type, quint32(read) + reply->bytes_after,
                    QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), read)};
}

// Owns the window whose property receives the content. When the connection fails, the constructor
// stops early and leaves `c_` null, which read() turns into a refusal.
class Requestor {
public:
    Requestor(qint64 maxBytes, int stepTimeoutMs) : maxBytes_(maxBytes), stepTimeoutMs_(stepTimeoutMs)
    {
        if (!connection_.isValid())
            return;
        c_ = connection_.get();
        window_ = xcb_generate_id(c_);
        // Selected from the start, because property changes are the only sign that another piece
        // of an incremental transfer has arrived.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window is never mapped; it only gives the owner a place to put the property.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        property_ = intern(c_, "KIVANO_SELECTION");
    }

    Expected<QByteArray, SelectionFailure> read(const QByteArray& selection, const QByteArray& target, xcb_timestamp_t time)
    {
        if (!c_ || property_ == XCB_ATOM_NONE)
            return unexpected(SelectionFailure::refused);
        xcb_convert_selection(c_, window_, intern(c_, selection), intern(c_, target), property_, time);
        xcb_flush(c_);
        const Event notified = waitFor(c_, stepTimeoutMs_, [this](const xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor == window_;
        });
        if (!notified)
            return unexpected(SelectionFailure::timedOut);
        // None arrives both when nobody owns the selection and when the owner cannot give this
        // form.
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE)
            return unexpected(SelectionFailure::refused);
        // Its length first: nothing is read that is too large to keep.
        const auto head = readProperty(c_, window_, property_, 0, false);
        if (!head)
            return unexpected(SelectionFailure::refused);
        if (head->type == intern(c_, "INCR"))
            return readIncrementally();
        if (head->length > maxBytes_)
            return unexpected(SelectionFailure::tooLarge);
        const auto whole = readProperty(c_, window_, property_, head->length, true);
        if (!whole)
            return unexpected(SelectionFailure::refused);
        return whole->value;
    }

private:
    // The owner announces at least how much it sends; the transfer starts only when that fits,
    // and stops as soon as what has come passes the limit.
    Expected<QByteArray, SelectionFailure> readIncrementally()
    {
        // An INCR property holds a 32-bit lower bound of the size. It is read without deleting,
        // since the deletion would already start the transfer.
        const auto announced = readProperty(c_, window_, property_, 4, false);
        if (!announced || announced->value.size() != 4)
            return unexpected(SelectionFailure::refused);
        if (*reinterpret_cast<const quint32*>(announced->value.constData()) > maxBytes_)
            return unexpected(SelectionFailure::tooLarge);
        // This deletion asks the owner for the first piece. Each later one, made by reading a
        // piece with `remove`, asks for the next.
        xcb_delete_property(c_, window_, property_);
        xcb_flush(c_);
        QByteArray data;
        for (;;) {
            const Event changed = waitFor(c_, stepTimeoutMs_, [this](const xcb_generic_event_t* event) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Our own deletions raise PropertyNotify as well, with another state; taking them
                // for new pieces would end the loop early on a missing property.
                return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && property->window == window_
                    && property->atom == property_ && property->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!changed)
                return unexpected(SelectionFailure::timedOut);
            const auto head = readProperty(c_, window_, property_, 0, false);
            if (!head)
                return unexpected(SelectionFailure::refused);
            // With a limit of 100 and 80 bytes gathered, a piece of 30 makes 110 and is refused
            // without being fetched.
            if (data.size() + qint64(head->length) > maxBytes_)
                return unexpected(SelectionFailure::tooLarge);
            const auto chunk = readProperty(c_, window_, property_, head->length, true);
            if (!chunk)
                return unexpected(SelectionFailure::refused);
            // An empty piece is the owner's end mark, not an error; an empty selection sent this
            // way gives empty data.
            if (chunk->value.isEmpty())
                return data;
            data += chunk->value;
        }
    }

    Connection connection_;
    // Borrowed from `connection_`, and null when that is not valid.
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    qint64 maxBytes_;
    int stepTimeoutMs_;
};

} // namespace

Expected<QByteArray, SelectionFailure> readSelection(const QByteArray& selection, const QByteArray& target,
                                                     xcb_timestamp_t time, qint64 maxBytes, int stepTimeoutMs)
{
    // The temporary lasts until the result is made; closing its connection then also destroys the
    // window and its property on the server.
    return Requestor(maxBytes, stepTimeoutMs).read(selection, target, time);
}

} // namespace kivano::X11
