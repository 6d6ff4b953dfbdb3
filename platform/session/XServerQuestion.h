#pragma once

#include <optional>

struct xcb_connection_t;
struct xcb_extension_t;

namespace kivano {

// A yes-or-no question to an extension of the X server, asked without waiting, so that a watcher
// that ticks twice a second never blocks: a read takes in the answer that has come and sends the
// next question, and gives the last answer. Nothing is known before the first answer, which comes
// at the third read at the soonest (the first asks whether the server has the extension). Without
// X or without the extension the answer is no.
class XServerQuestion {
public:
    // Sends the question; gives the request's sequence number.
    using Send = unsigned int (*)(xcb_connection_t* connection);
    // The yes or no of a reply to the question.
    using Interpret = bool (*)(const void* reply);

    XServerQuestion(xcb_extension_t* extension, Send send, Interpret interpret);

    std::optional<bool> read();

private:
    // idle: the extension is there and no question is out; absent: the server lacks it.
    enum class Step { start, extension, question, idle, absent };

    void takeReply(xcb_connection_t* connection);
    void ask(xcb_connection_t* connection);

    xcb_extension_t* extension_;
    Send send_;
    Interpret interpret_;
    Step step_ = Step::start;
    unsigned int sequence_ = 0;
    std::optional<bool> answer_;
};

} // namespace kivano
