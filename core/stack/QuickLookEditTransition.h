#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kivano {

// Waiting for the preview to leave full screen before the editor opens: the state is asked
// every 25 ms until it is no longer `waiting`, the time is up (the answer is then `waiting`) or
// the wait is cancelled. The clock is the caller's, so tests can move it.
class QuickLookEditTransition : public QObject {
    Q_OBJECT
public:
    enum class State { waiting, ready, cancelled };
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds poll{25};
    static constexpr std::chrono::milliseconds timeout{3000};

    // Starts at once; `finished` comes exactly once, on the thread's event loop.
    static QuickLookEditTransition* wait(std::chrono::milliseconds timeout, std::function<State()> state, Clock clock,
                                         QObject* parent = nullptr);

    void cancel();
    bool isDone() const { return done_; }

signals:
    void finished(kivano::QuickLookEditTransition::State state);

private:
    QuickLookEditTransition(std::chrono::milliseconds timeout, std::function<State()> state, Clock clock,
                            QObject* parent);
    void step();
    void finish(State state);

    std::function<State()> state_;
    Clock clock_;
    std::chrono::milliseconds deadline_;
    QTimer timer_;
    bool done_ = false;
};

} // namespace kivano
