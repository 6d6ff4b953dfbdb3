/*
 * Polls a caller's state function with a single-shot timer until there is an answer or the
 * deadline passes. Each step either finishes or arms the timer for the next one, and every ending
 * goes through finish, which lets only the first one emit.
 */
#include "core/stack/QuickLookEditTransition.h"

#include <algorithm>

namespace kivano {

QuickLookEditTransition* QuickLookEditTransition::wait(std::chrono::milliseconds timeout, std::function<State()> state,
                                                       Clock clock, QObject* parent)
{
    return new QuickLookEditTransition(timeout, std::move(state), std::move(clock), parent);
}

// The deadline reads the clock_ member because the parameter has been moved from, so clock_ must
// stay declared before deadline_.
QuickLookEditTransition::QuickLookEditTransition(std::chrono::milliseconds timeout, std::function<State()> state,
                                                 Clock clock, QObject* parent)
    : QObject(parent), state_(std::move(state)), clock_(std::move(clock)), deadline_(clock_() + timeout)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QuickLookEditTransition::step);
    // The first look comes from the event loop, so `finished` never fires inside wait().
    timer_.start(0);
}

void QuickLookEditTransition::cancel()
{
    finish(State::cancelled);
}

void QuickLookEditTransition::step()
{
    const auto now = clock_();
    // Checked before the state, so a state that turns ready only after the deadline still reports
    // waiting.
    if (now >= deadline_) {
        finish(State::waiting);
        return;
    }
    const State state = state_();
    if (state != State::waiting) {
        finish(state);
        return;
    }
    // With 10 ms left the timer runs for 10 ms, not 25, so the wait does not overrun by a whole
    // poll.
    timer_.start(std::min(poll, deadline_ - now));
}

void QuickLookEditTransition::finish(State state)
{
    if (done_)
        return;
    // Set before emitting, so a listener that calls cancel() does not cause a second signal.
    done_ = true;
    timer_.stop();
    emit finished(state);
}

} // namespace kivano
