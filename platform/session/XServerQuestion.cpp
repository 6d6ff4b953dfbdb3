/*
 * Runs a small state machine that only read() moves on. Each read polls for the reply to the one
 * request that may be out, then sends the next if none is: first the extension query, then the
 * question over and over. Once the extension is found absent, nothing more is sent and the answer
 * stays no.
 */
#include "platform/session/XServerQuestion.h"

#include "platform/x11/X11.h"

#include <cstring>
#include <xcb/xcbext.h>

namespace kivano {

XServerQuestion::XServerQuestion(xcb_extension_t* extension, Send send, Interpret interpret)
    : extension_(extension), send_(send), interpret_(interpret)
{
}

std::optional<bool> XServerQuestion::read()
{
    xcb_connection_t* connection = X11::connection();
    if (!connection)
        return false;
    // Taken first, so that a reply already in lets the next question leave within the same read.
    takeReply(connection);
    if (step_ == Step::start || step_ == Step::idle)
        ask(connection);
    return answer_;
}

void XServerQuestion::ask(xcb_connection_t* connection)
{
    if (step_ == Step::start) {
        // xcb's own look-up of the extension, which sending the question needs, waits for the
        // server; asked ahead of need it is in by the time our own query's answer is.
        xcb_prefetch_extension_data(connection, extension_);
        sequence_ = xcb_query_extension(connection, std::strlen(extension_->name), extension_->name).sequence;
        step_ = Step::extension;
    } else {
        sequence_ = send_(connection);
        step_ = Step::question;
    }
    xcb_flush(connection);
}

void XServerQuestion::takeReply(xcb_connection_t* connection)
{
    if (step_ != Step::extension && step_ != Step::question)
        return;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Zero means that nothing has come yet; the step stays and a later read polls again.
    if (!xcb_poll_for_reply(connection, sequence_, &reply, &error))
        return;
    const X11::Reply<void> answer(reply);
    const X11::Reply<xcb_generic_error_t> failed(error);
    if (step_ == Step::extension) {
        const auto* extension = static_cast<const xcb_query_extension_reply_t*>(reply);
        if (extension && extension->present) {
            step_ = Step::idle;
            return;
        }
        answer_ = false;
        step_ = Step::absent;
        return;
    }
    // An error leaves the reply null, which makes the answer no rather than unknown.
    answer_ = reply && interpret_(reply);
    step_ = Step::idle;
}

} // namespace kivano
