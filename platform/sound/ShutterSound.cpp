#include "platform/sound/ShutterSound.h"

#include "platform/bundle/Bundle.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <canberra.h>

namespace kivano::ShutterSound {

namespace {

constexpr uint32_t kSoundId = 1;

// ALSA writes its own errors to stderr when the machine has no sound card, so without one only
// the sound server's backend is tried; with one, libcanberra picks its backend as usual.
bool hasSoundCard()
{
    QFile cards(QStringLiteral("/proc/asound/cards"));
    return cards.open(QIODevice::ReadOnly) && !cards.readAll().contains("no soundcards");
}

// One context for the whole run, made on first use; none when libcanberra cannot make one.
ca_context* context()
{
    static ca_context* shared = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        if (!hasSoundCard())
            ca_context_set_driver(made, "pulse");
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
