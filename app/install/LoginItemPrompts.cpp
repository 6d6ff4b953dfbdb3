#include "app/install/LoginItemPrompts.h"

#include "platform/defaults/UserDefaults.h"

#include <QtGlobal>

namespace kivano::LoginItemPrompts {

namespace {
bool g_launchedAsLoginItem = false;
const char kVariable[] = "KIVANO_LAUNCHED_AS_LOGIN_ITEM";
} // namespace

void noteLaunch()
{
    g_launchedAsLoginItem = qEnvironmentVariable(kVariable) == QStringLiteral("1");
    qunsetenv(kVariable);
}

bool launchedAsLoginItem()
{
    return g_launchedAsLoginItem;
}

bool welcome(const std::function<void()>& toast)
{
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolFor(QStringLiteral("didShowWelcome")))
        return false;
    // The first-run panel has nothing to ask until the login-item offer and the usage
    // statistics exist, so the first launch is the welcome toast.
    defaults.set(QStringLiteral("didShowWelcome"), true);
    toast();
    return false;
}

void markRelaunching()
{
    UserDefaults::standard().set(QStringLiteral("loginItem.relaunching"), true);
}

void countLaunch(bool)
{
    // Counting feeds the later login-item offer, which comes with the login item itself.
}

} // namespace kivano::LoginItemPrompts
