#include "platform/sound/ShutterSound.h"

#include "platform/bundle/Bundle.h"
#include "platform/sound/Libcanberra.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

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

// The library and one context of it for the whole run, made on first use; none when libcanberra
// cannot be loaded or cannot make a context.
struct Sound {
    const Libcanberra* canberra = nullptr;
    ca_context* context = nullptr;
};

Sound made()
{
    const Libcanberra* canberra = SystemLibrary::functions<Libcanberra>();
    ca_context* context = nullptr;
    if (!canberra || canberra->ca_context_create(&context) != CA_SUCCESS)
        return {};
    if (!hasSoundCard())
        canberra->ca_context_set_driver(context, "pulse");
    canberra->ca_context_change_props(context, CA_PROP_APPLICATION_NAME, Bundle::name().toUtf8().constData(), nullptr);
    return {canberra, context};
}

const Sound& sound()
{
    static const Sound shared = made();
    return shared;
}

} // namespace

void play()
{
    const Sound& sound = ShutterSound::sound();
    if (!sound.context)
        return;
    sound.canberra->ca_context_cancel(sound.context, kSoundId);
    sound.canberra->ca_context_play(sound.context, kSoundId, CA_PROP_EVENT_ID, "screen-capture",
                                    CA_PROP_EVENT_DESCRIPTION, "screenshot", nullptr);
}

void playToEnd(int timeoutMs)
{
    play();
    const Sound& sound = ShutterSound::sound();
    QDeadlineTimer deadline(timeoutMs);
    int playing = 1;
    while (sound.context && !deadline.hasExpired()
           && sound.canberra->ca_context_playing(sound.context, kSoundId, &playing) == CA_SUCCESS && playing)
        QThread::msleep(20);
}

} // namespace kivano::ShutterSound
