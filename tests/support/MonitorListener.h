#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

namespace kivano::test {

// Listens to a PulseAudio source the way an ear would: fragments of 5 ms, read as they come and
// thrown away, so the moment a sound is rendered is known to within a fragment. Once armed, the
// first block louder than a threshold calls the handler, once, on the server connection's thread.
class MonitorListener {
public:
    static constexpr int kFragmentMs = 5;

    MonitorListener();
    ~MonitorListener();
    MonitorListener(const MonitorListener&) = delete;
    MonitorListener& operator=(const MonitorListener&) = delete;

    // Connects to `device` (such as "sys.monitor") and listens from then on. A sink that was idle
    // hands over nothing until it wakes; what it renders then is heard as it comes.
    bool start(const QByteArray& device);
    // The next loud block calls `heard`.
    void arm(std::function<void()> heard);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivano::test
