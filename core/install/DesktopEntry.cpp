/*
 * Writes and reads the command line of a desktop entry, and collects the keys of its main group.
 * An argument passes through two layers: quoting for the command line, then escaping of
 * backslashes for the file's string values. Writing applies them in that order and reading undoes
 * them in reverse. The group reader leaves values escaped, so an Exec value from it can go
 * straight to the argument parser.
 */
#include "core/install/DesktopEntry.h"

namespace kivano::DesktopEntry {

namespace {

const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
const QString kEscapedInQuotes = QStringLiteral("\"`$\\");

QString quoted(const QString& argument)
{
    QString result;
    for (QChar c : argument) {
        if (kEscapedInQuotes.contains(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return QLatin1Char('"') + result + QLatin1Char('"');
}

QString unescapeString(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            result += value.at(i);
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            result += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

} // namespace

QString execValue(const QStringList& arguments)
{
    // Launchers look the program up before they expand "%%", so a program whose path holds a "%"
    // is found only through env.
    const bool throughEnv = !arguments.isEmpty() && arguments.front().contains(QLatin1Char('%'));
    QStringList parts;
    if (throughEnv)
        parts.append(QStringLiteral("env"));
    for (const QString& argument : arguments) {
        // An empty argument needs quotes too, or it would vanish between two spaces.
        const bool needsQuotes =
            argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return kReserved.contains(c); });
        QString part = needsQuotes ? quoted(argument) : argument;
        // Doubling applies inside quotes as well, because the reader treats percent signs the same
        // way there.
        part.replace(QLatin1Char('%'), QStringLiteral("%%"));
        parts.append(part);
    }
    // Must come last, so that the backslashes added by quoting are doubled too: a$b becomes "a\$b"
    // and is written as "a\\$b".
    return parts.join(QLatin1Char(' ')).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

std::optional<QStringList> execArguments(const QString& value)
{
    // The string layer comes off the whole value first; the loop then sees only the quoting layer.
    const QString line = unescapeString(value);
    QStringList arguments;
    QString current;
    // Tells an empty argument from no argument: a pair of quotes sets it while current stays
    // empty, so "" still counts as one.
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('%')) {
            // Only a doubled percent sign is a literal; field codes stand for nothing here.
            if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%')) {
                current += c;
                inArgument = true;
            }
            // Skips the character after the percent sign in either case: "%%" leaves one "%", and
            // "%f" leaves nothing, not even an empty argument when it stands alone.
            ++i;
        } else if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                // Inside quotes a backslash may only stand before a double quote, a backtick, a
                // dollar sign or another backslash; anything else makes the whole line invalid.
                if (i + 1 == line.size() || !kEscapedInQuotes.contains(line.at(i + 1)))
                    return std::nullopt;
                current += line.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(std::exchange(current, {}));
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of an argument, so ab"c d" is the single argument abc
            // d.
            inQuotes = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote refuses the line instead of returning the arguments read so far.
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QHash<QString, QString> mainGroup(const QString& text)
{
    QHash<QString, QString> keys;
    bool inMain = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches collecting off, so a key of the same name in an
            // action group does not overwrite the main one.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Splits at the first "=", so a value may contain more of them. Lines with no "=" or no
        // key are skipped, and a repeated key keeps its last value.
        if (inMain && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace kivano::DesktopEntry
