/*
 * Writes and reads the same command line: build turns a capture mode into words, and parse takes
 * them back in that fixed order. build does not check the path, so a relative one is passed on
 * here and refused by parse.
 */
#include "core/capture/ScreencaptureArguments.h"

namespace kivano {

namespace {

std::optional<int> positiveNumber(const QString& text)
{
    // The digit test refuses signs and spaces that toInt would accept, such as "+5"; toInt then
    // catches numbers too large for an int.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

} // namespace

QStringList ScreencaptureArguments::build(CaptureMode mode, bool playSound, std::optional<int> displayUnderMouse,
                                          const QString& path)
{
    QStringList arguments;
    // A text capture is silent even when the sound is on.
    if (mode == CaptureMode::text || !playSound)
        arguments << QStringLiteral("-x");
    switch (mode) {
    case CaptureMode::area:
        arguments << QStringLiteral("-i");
        break;
    case CaptureMode::window:
        arguments << QStringLiteral("-i") << QStringLiteral("-W");
        break;
    case CaptureMode::text:
        arguments << QStringLiteral("-i") << QStringLiteral("-s");
        break;
    default:
        if (displayUnderMouse)
            arguments << QStringLiteral("-D") << QString::number(*displayUnderMouse);
        break;
    }
    return arguments << path;
}

std::optional<ScreencaptureArguments> ScreencaptureArguments::parse(const QStringList& arguments)
{
    ScreencaptureArguments result;
    qsizetype next = 0;
    // Steps forward only on a match, so each option is accepted in its place alone: "-i -x" fails
    // because "-x" is then taken for the path.
    const auto take = [&](const char* word) {
        if (next < arguments.size() && arguments[next] == QLatin1String(word)) {
            ++next;
            return true;
        }
        return false;
    };
    result.silent = take("-x");
    if (take("-i")) {
        result.selection = take("-W") ? Selection::window : take("-s") ? Selection::areaOnly : Selection::interactive;
    } else if (take("-D")) {
        if (next >= arguments.size())
            return std::nullopt;
        result.displayIndex = positiveNumber(arguments[next++]);
        if (!result.displayIndex)
            return std::nullopt;
    }
    // Exactly one word must be left. An empty list fails the first test, 0 against -1, before any
    // word is read.
    if (next != arguments.size() - 1 || !arguments[next].startsWith(QLatin1Char('/')) ||
        arguments[next].endsWith(QLatin1Char('/')))
        return std::nullopt;
    result.path = arguments[next];
    return result;
}

} // namespace kivano
