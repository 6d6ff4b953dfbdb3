/*
 * Adapts a settings object to the DefaultsAccess interface by handing each call on, so locking,
 * reloading and fallbacks stay in the wrapped object.
 */
#pragma once

#include "core/foundation/DefaultsAccess.h"
#include "platform/defaults/UserDefaults.h"

namespace kivano {

// A user-defaults domain as the core rules read and write it.
class UserDefaultsAccess : public DefaultsAccess {
public:
    // Only a reference is kept: `defaults` must outlive this object.
    explicit UserDefaultsAccess(UserDefaults& defaults) : defaults_(defaults) {}

    // False for a merely registered default, which the getters below do return.
    bool hasValue(const QString& key) const override { return defaults_.hasStoredValue(key); }
    bool boolFor(const QString& key) const override { return defaults_.boolFor(key); }
    qint64 integerFor(const QString& key) const override { return defaults_.integerFor(key); }
    std::optional<QString> stringFor(const QString& key) const override { return defaults_.stringFor(key); }
    // The interface has no result, so a failed write shows only in the log.
    void set(const QString& key, const nlohmann::json& value) override { defaults_.set(key, value); }
    void remove(const QString& key) override { defaults_.remove(key); }

private:
    UserDefaults& defaults_;
};

} // namespace kivano
