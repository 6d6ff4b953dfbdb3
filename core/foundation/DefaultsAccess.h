#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace kivano {

// The typed lookups and writes of a user-defaults domain, for the rules here that keep their
// values there. Lookups never fail: missing or wrong-typed values read as false, 0 or none.
class DefaultsAccess {
public:
    virtual ~DefaultsAccess() = default;
    virtual bool hasValue(const QString& key) const = 0;
    virtual bool boolFor(const QString& key) const = 0;
    virtual qint64 integerFor(const QString& key) const = 0;
    virtual std::optional<QString> stringFor(const QString& key) const = 0;
    virtual void set(const QString& key, const nlohmann::json& value) = 0;
    virtual void remove(const QString& key) = 0;
};

} // namespace kivano
