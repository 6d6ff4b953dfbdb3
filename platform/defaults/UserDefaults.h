#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace kivano {

// The user defaults of one domain (a bundle identifier): one JSON object in
// $XDG_CONFIG_HOME/<domain>.json, written atomically with mode 0600, plus registered defaults
// kept in memory. Typed reads never fail: a missing or wrong-typed value reads as the type's
// neutral value. A file that is not a JSON object reads as empty and is set aside
// ("<file>.damaged-<time>") before the next write replaces it. A file that is there but cannot
// be read is not damaged: reads give the registered defaults and writes are refused, so the
// file stays as it is until it can be read again. Reads follow hand edits.
class UserDefaults {
public:
    explicit UserDefaults(const QString& domain, const QString& configFolder = {});
    // The defaults of the running bundle identifier.
    static UserDefaults& standard();

    const QString& domain() const { return domain_; }
    QString filePath() const { return path_; }

    void registerDefaults(const nlohmann::json& values);

    // The stored value, else (for "AppleLanguages") the system languages, else the registered one.
    std::optional<nlohmann::json> object(const QString& key) const;
    bool hasStoredValue(const QString& key) const;

    bool boolFor(const QString& key) const;
    qint64 integerFor(const QString& key) const;
    double doubleFor(const QString& key) const;
    std::optional<QString> stringFor(const QString& key) const;
    std::optional<QStringList> stringListFor(const QString& key) const;
    std::optional<nlohmann::json> arrayFor(const QString& key) const;
    std::optional<nlohmann::json> dictionaryFor(const QString& key) const;
    std::optional<QByteArray> dataFor(const QString& key) const;

    // Each write rewrites the file; false when it could not be written.
    bool set(const QString& key, const nlohmann::json& value);
    bool setData(const QString& key, const QByteArray& data);
    bool remove(const QString& key);

    // The user's preferred languages as BCP-47 tags.
    static QStringList systemLanguages();

private:
    void reloadIfChanged() const;
    // No file: nothing stored.
    void forgetFile() const;
    bool write(nlohmann::json next);

    QString domain_;
    QString path_;
    nlohmann::json registered_ = nlohmann::json::object();
    mutable nlohmann::json stored_ = nlohmann::json::object();
    mutable bool damaged_ = false;
    mutable bool unreadable_ = false;
    mutable qint64 loadedMtime_ = -1;
    mutable quint64 loadedInode_ = 0;
    mutable QRecursiveMutex mutex_;
};

} // namespace kivano
