/*
 * Tests X11::readSelection against an owner on a second X connection. FakeOwner claims
 * KIVANO_TEST, and its thread answers one request while the test thread blocks in read(). The
 * answer is either one property or an incremental transfer, in which the requestor's deletion of
 * the property asks for the next chunk. The thread counts the chunks taken, which shows where the
 * reader stopped as well as what it returned.
 */
#include "platform/x11/SelectionReader.h"

#include "platform/x11/X11.h"
#include "support/XSession.h"

#include <QDeadlineTimer>
#include <QList>
#include <gtest/gtest.h>
#include <atomic>
#include <poll.h>
#include <thread>

using namespace kivano;
using namespace kivano::test;

namespace {

// The size limit in bytes handed to the reader; the cases sit at it, one byte past it and further
// beyond.
constexpr int kCap = 1000;
constexpr int kStepMs = 5000;

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    const X11::Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply->atom;
}

// How the owner answers: the bytes in one property, or in chunks after announcing `announced`.
struct Answer {
    QByteArray bytes;
    bool incremental = false;
    quint32 announced = 0;
    int chunk = 0;
};

// Another client owning the selection "KIVANO_TEST" and answering one request as told, on a
// thread of its own while the reader waits. It counts the chunks the requestor took.
class FakeOwner {
public:
    explicit FakeOwner(Answer answer) : answer_(std::move(answer))
    {
        c_ = connection_.get();
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c_, window_, intern(c_, "KIVANO_TEST"), XCB_CURRENT_TIME);
        // Waits for the server to have handled the claim: the reader asks on another connection,
        // and its request could otherwise overtake it.
        X11::sync(c_);
        // Started last, since serve() uses the connection, the window and the answer.
        thread_ = std::thread([this] { serve(); });
    }

    ~FakeOwner()
    {
        // Ends a wait in next() early, so the join does not sit out the whole deadline when the
        // reader has given up. The connection closes after the join, as members are destroyed
        // after this body.
        stop_ = true;
        thread_.join();
    }

    std::atomic<int> taken{0};

private:
    // Returns the next event of `kind`, or null when the deadline passes or the owner is being
    // destroyed. Events of other kinds met on the way are dropped.
    X11::Reply<xcb_generic_event_t> next(int kind)
    {
        const QDeadlineTimer deadline(kStepMs);
        while (!stop_ && !deadline.hasExpired()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                X11::Reply<xcb_generic_event_t> owned(event);
                if ((event->response_type & 0x7f) == kind)
                    return owned;
            }
            // Polled once xcb's queue is empty, because an event it has already read no longer
            // makes the descriptor readable. The 50 ms bound lets the loop notice stop_.
            pollfd entry{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&entry, 1, 50);
        }
        return nullptr;
    }

    void put(const xcb_selection_request_event_t& request, xcb_atom_t type, int format, const void* data, quint32 units)
    {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, format, units, data);
        xcb_flush(c_);
    }

    void serve()
    {
        const auto event = next(XCB_SELECTION_REQUEST);
        if (!event)
            return;
        const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
        if (answer_.incremental) {
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Property events on the reader's window must be selected before INCR is put there, or
            // its first deletion could go unseen and the transfer would never start. Event masks
            // are kept per client, so the reader's own selection stays as it was.
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            put(request, intern(c_, "INCR"), 32, &answer_.announced, 1);
        } else {
            put(request, XCB_ATOM_STRING, 8, answer_.bytes.constData(), quint32(answer_.bytes.size()));
        }
        // xcb_send_event sends 32 bytes, more than the notify structure holds, so the event is
        // built in a zeroed buffer of that size.
        char notice[32] = {};
        auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(notice);
        notify->response_type = XCB_SELECTION_NOTIFY;
        notify->requestor = request.requestor;
        notify->selection = request.selection;
        notify->target = request.target;
        notify->property = request.property;
        xcb_send_event(c_, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, notice);
        xcb_flush(c_);
        if (!answer_.incremental)
            return;
        QList<QByteArray> chunks;
        for (qsizetype at = 0; at < answer_.bytes.size(); at += answer_.chunk)
            chunks.append(answer_.bytes.mid(at, answer_.chunk));
        // An empty property is the end mark of an incremental transfer.
        chunks.append(QByteArray());
        // The first deletion starts the transfer; each later one takes the chunk put before it.
        for (qsizetype i = 0; i < chunks.size();) {
            const auto changed = next(XCB_PROPERTY_NOTIFY);
            if (!changed)
                return;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(changed.get());
            // The owner's own puts raise property events too, with the state for a new value; they
            // are skipped without moving on to the next chunk.
            if (change->atom != request.property || change->state != XCB_PROPERTY_DELETE)
                continue;
            // Counted before the next put, so by the time the reader can see a chunk, the one
            // before it is already in `taken`.
            if (i > 0)
                ++taken;
            put(request, XCB_ATOM_STRING, 8, chunks[i].constData(), quint32(chunks[i].size()));
            ++i;
        }
    }

    Answer answer_;
    X11::Connection connection_;
    xcb_connection_t* c_;
    xcb_window_t window_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Expected<QByteArray, X11::SelectionFailure> read()
{
    return X11::readSelection("KIVANO_TEST", "application/octet-stream", XCB_CURRENT_TIME, kCap, kStepMs);
}

} // namespace

TEST(SelectionReaderX, ContentIsReadOnlyWhenItFitsTheLimit)
{
    startXApplication();
    struct Case {
        const char* name;
        Answer answer;
        std::optional<X11::SelectionFailure> failure;
        int chunksTaken;
    };
    const QByteArray fits(kCap, 'a');
    const QByteArray over(kCap + 1, 'b');
    // In the third case 1000 bytes go out as 300, 300, 300, 100 and an empty chunk. The first
    // deletion removes the announcement, and the next four each count one chunk: 4 taken. In the
    // last case 400 and 800 bytes fit, but the third chunk would make 1200, so the count stays at
    // 2.
    const Case cases[] = {
        {"one property at the limit", {fits}, {}, 0},
        {"one property past the limit", {over}, X11::SelectionFailure::tooLarge, 0},
        {"chunks that fit", {fits, true, 600, 300}, {}, 4},
        {"an announcement past the limit", {over, true, kCap + 1, 300}, X11::SelectionFailure::tooLarge, 0},
        // The third chunk would pass the limit: it is not taken.
        {"chunks that grow past the limit", {QByteArray(1200, 'c'), true, 100, 400}, X11::SelectionFailure::tooLarge, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOwner owner(c.answer);
        const auto result = read();
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.failure);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, c.answer.bytes);
        }
        EXPECT_EQ(owner.taken, c.chunksTaken);
    }
}

TEST(SelectionReaderX, ASelectionWithoutOwnerIsRefused)
{
    startXApplication();
    // For a selection without an owner the X server itself answers a conversion, with a notice
    // that names no property.
    const auto result = read();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), X11::SelectionFailure::refused);
}
