/*
 * Records from a PulseAudio source on a thread of its own and calls a handler at the first loud
 * block. start opens the connection and launches the reader, arm leaves a handler under the mutex,
 * and the reader takes it out when a block is loud enough.
 */
#include "support/MonitorListener.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <pulse/simple.h>
#include <thread>
#include <vector>

namespace kivano::test {

namespace {

constexpr int kRate = 48000;
constexpr float kLoud = 0.05f;

} // namespace

struct MonitorListener::Private {
    pa_simple* connection = nullptr;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::function<void()> heard;

    // The reader uses the connection, so it is joined before the connection is freed.
    ~Private()
    {
        stopping = true;
        if (reader.joinable())
            reader.join();
        if (connection)
            pa_simple_free(connection);
    }

    // On the reader's thread: block after block as the server hands them over.
    void read()
    {
        // 48000 × 5 / 1000 × 2 = 480 floats: 240 samples for each of the two channels.
        std::vector<float> block(size_t(kRate * kFragmentMs / 1000 * 2));
        int error = 0;
        while (!stopping && pa_simple_read(connection, block.data(), block.size() * sizeof(float), &error) >= 0) {
            const bool loud = std::any_of(block.begin(), block.end(), [](float s) { return std::fabs(s) > kLoud; });
            std::function<void()> call;
            {
                std::lock_guard lock(mutex);
                // Taking the handler out leaves an empty one behind, so it fires once until armed
                // again.
                if (loud)
                    call = std::exchange(heard, {});
            }
            // Called with the mutex released, so the handler may itself call arm without a
            // deadlock.
            if (call)
                call();
        }
    }
};

MonitorListener::MonitorListener()
    : d(std::make_unique<Private>())
{
}

// Defined here because unique_ptr needs the complete Private to delete it.
MonitorListener::~MonitorListener() = default;

// Call it once per listener: assigning over a running std::thread ends the program.
bool MonitorListener::start(const QByteArray& device)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // 5 ms of two float channels at 48000 Hz is 1920 bytes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &spec));
    // The simple API asks for the latency of these fragments (PA_STREAM_ADJUST_LATENCY).
    d->connection = pa_simple_new(nullptr, "monitor listener", PA_STREAM_RECORD, device.constData(), "listener", &spec,
                                  nullptr, &attributes, nullptr);
    if (!d->connection)
        return false;
    d->reader = std::thread([this] { d->read(); });
    return true;
}

void MonitorListener::arm(std::function<void()> heard)
{
    std::lock_guard lock(d->mutex);
    d->heard = std::move(heard);
}

} // namespace kivano::test
