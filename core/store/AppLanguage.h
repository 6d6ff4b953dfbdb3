#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kivano {

// The language the program can force on itself; it takes effect at the next launch.
class AppLanguage {
public:
    enum Value { system, korean, english };

    constexpr AppLanguage(Value value) : value_(value) {}
    // No list or an empty one is system; otherwise the language the list resolves to.
    explicit AppLanguage(const std::optional<QStringList>& appleLanguages);

    static constexpr std::array<Value, 3> allCases = {system, korean, english};
    static inline const QString developmentLocalization = QStringLiteral("en");

    Value value() const { return value_; }
    std::optional<QString> code() const;
    // The list stored under "AppleLanguages"; none means the key is removed.
    std::optional<QStringList> appleLanguages() const;

    // The first of the preferred languages that the program ships ("ko" or "en"), else "en".
    static QString localization(const QStringList& preferred);
    QString localizationFor(const QStringList& systemLanguages) const;
    bool needsRelaunch(const QString& showing, const QStringList& systemLanguages) const;
    static QString nativeName(const QString& code);

    friend bool operator==(const AppLanguage&, const AppLanguage&) = default;

private:
    Value value_;
};

} // namespace kivano
