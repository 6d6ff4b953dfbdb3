#include "platform/log/Log.h"

#include <QByteArray>
#include <cstdio>
#include <syslog.h>

namespace kivano::Log {

Q_LOGGING_CATEGORY(appCategory, "ai.tamberlin.kivano.app", QtInfoMsg)
Q_LOGGING_CATEGORY(captureCategory, "ai.tamberlin.kivano.capture", QtInfoMsg)

const QLoggingCategory& app()
{
    return appCategory();
}

const QLoggingCategory& capture()
{
    return captureCategory();
}

namespace {

int syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_INFO;
}

// Qt Multimedia's word on finding no sound server, said when a movie's sound output is looked
// for: playing without sound is what the program does then, so it is no news to the user.
bool isNoSoundServerNotice(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message == QLatin1String("PulseAudioService: pa_context_connect() failed");
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isNoSoundServerNotice(type, message))
        return;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray("default");
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "%s: %s\n", category.constData(), text.constData());
    std::fflush(stderr);
    syslog(syslogPriority(type), "%s: %s", category.constData(), text.constData());
}

} // namespace

void install()
{
    // Debug lines of any category (Qt's and libraries' included) only when QT_LOGGING_RULES
    // asks for them; those rules take precedence over these.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    openlog("kivano", LOG_PID, LOG_USER);
    qInstallMessageHandler(handler);
}

} // namespace kivano::Log
