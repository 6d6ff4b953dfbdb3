/*
 * Turns a stored language list into one of three choices and back, and works out which shipped
 * language that choice shows. A forced choice gives its own code; the system choice has none and
 * falls through to the user's preferred languages. needsRelaunch() compares that result with the
 * language now on screen.
 */
#include "core/store/AppLanguage.h"

#include <QLocale>

namespace kivano {

AppLanguage::AppLanguage(const std::optional<QStringList>& appleLanguages) : value_(system)
{
    if (!appleLanguages || appleLanguages->isEmpty())
        return;
    // A list naming neither shipped language, such as one with just French, becomes english here,
    // not system.
    value_ = localization(*appleLanguages) == QLatin1String("ko") ? korean : english;
}

std::optional<QString> AppLanguage::code() const
{
    switch (value_) {
    case system:
        return std::nullopt;
    case korean:
        return QStringLiteral("ko");
    case english:
        return QStringLiteral("en");
    }
    return std::nullopt;
}

std::optional<QStringList> AppLanguage::appleLanguages() const
{
    if (const auto c = code())
        return QStringList{*c};
    return std::nullopt;
}

QString AppLanguage::localization(const QStringList& preferred)
{
    for (const QString& identifier : preferred) {
        const QLocale locale(identifier);
        // An identifier that names no language is skipped, so a later entry can still decide.
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
            continue;
        // Region and script drop out here: "ko-KR" gives "ko" and "en-GB" gives "en".
        const QString code = QLocale::languageToCode(locale.language());
        if (code == QLatin1String("ko") || code == QLatin1String("en"))
            return code;
    }
    return developmentLocalization;
}

QString AppLanguage::localizationFor(const QStringList& systemLanguages) const
{
    if (const auto c = code())
        return *c;
    return localization(systemLanguages);
}

bool AppLanguage::needsRelaunch(const QString& showing, const QStringList& systemLanguages) const
{
    return localizationFor(systemLanguages) != showing;
}

QString AppLanguage::nativeName(const QString& code)
{
    // Qt names English "American English"; the two shipped languages get fixed labels.
    if (code == QLatin1String("ko"))
        return QStringLiteral("한국어");
    if (code == QLatin1String("en"))
        return QStringLiteral("English");
    const QLocale locale(code);
    // QLocale falls back to the C locale for a code it does not know, so the code itself is the
    // label.
    if (locale.language() == QLocale::C)
        return code;
    const QString name = locale.nativeLanguageName();
    return name.isEmpty() ? code : name;
}

} // namespace kivano
