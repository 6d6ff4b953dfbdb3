#include "platform/sound/ShutterSound.h"

#include "platform/bundle/Bundle.h"

#include <QDeadlineTimer>
#include <QThread>
#include <canberra.h>

namespace kivano::ShutterSound {

namespace {

constexpr uint32_t kSoundId = 1;

// One context for the whole run, made on first use; none when libcanberra cannot make one.
ca_context* context()
{
    static ca_context* shared = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, Bundle::name().toUtf8().constData(), nullptr);
        return made;
    }();
    return shared;
}

} // namespace

void play()
{
    ca_context* sound = context();
    if (!sound)
        return;
    ca_context_cancel(sound, kSoundId);
    ca_context_play(sound, kSoundId, CA_PROP_EVENT_ID, "screen-capture", CA_PROP_EVENT_DESCRIPTION, "screenshot",
                    nullptr);
}

void playToEnd(int timeoutMs)
{
    play();
    ca_context* sound = context();
    QDeadlineTimer deadline(timeoutMs);
    int playing = 1;
    while (sound && !deadline.hasExpired() && ca_context_playing(sound, kSoundId, &playing) == CA_SUCCESS && playing)
        QThread::msleep(20);
}

} // namespace kivano::ShutterSound
