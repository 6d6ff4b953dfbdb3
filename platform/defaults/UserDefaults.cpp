/*
 * Keeps settings as one JSON object in a file and answers reads from a copy in memory. Values are
 * looked up by object(), which refreshes the copy through reloadIfChanged() before it searches;
 * the typed getters only convert its result. set() and remove() refresh too, change a duplicate
 * and pass it to write(), which replaces the file first and the copy second. The damaged and
 * unreadable flags, set while loading, decide whether write() may go on.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/bundle/Bundle.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace kivano {

using nlohmann::json;

namespace {

// JSON has no type for bytes, so they are stored as an object with this single key and Base64
// text: {"$data": "AQI="} holds the bytes 1 and 2.
const QString kDataKey = QStringLiteral("$data");

// Far beyond any defaults file of this program; a larger one is not ours and counts as damaged.
constexpr qint64 kFileMaxBytes = 16 * 1024 * 1024;

// Reads the number a text starts with and ignores the rest: "12px" gives 12, " +7" gives 7, "px"
// gives none. Space and plus are skipped by hand because from_chars takes neither. A number too
// large for 64 bits gives none.
std::optional<qint64> leadingInteger(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<qint64> truncated(double value)
{
    // The bounds lie just inside the qint64 range of about 9.22e18, since converting a double
    // outside it is undefined. The fraction is cut towards zero: -2.7 becomes -2.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return std::nullopt;
    return qint64(value);
}

} // namespace

UserDefaults::UserDefaults(const QString& domain, const QString& configFolder) : domain_(domain)
{
    const QString folder = configFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        : configFolder;
    path_ = folder + QLatin1Char('/') + domain + QStringLiteral(".json");
}

UserDefaults& UserDefaults::standard()
{
    return PerApplication::object<UserDefaults>([] { return new UserDefaults(Bundle::identifier()); });
}

void UserDefaults::registerDefaults(const json& values)
{
    QMutexLocker lock(&mutex_);
    // A later registration replaces earlier values key by key at the top level, without merging
    // nested objects. Anything but an object is ignored.
    if (values.is_object())
        registered_.update(values);
}

// Callers hold mutex_, as this replaces the copy and the flags that go with it.
void UserDefaults::reloadIfChanged() const
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path_);
    if (::stat(native.constData(), &info) != 0) {
        forgetFile();
        return;
    }
    // Time in nanoseconds and inode together identify the loaded state: an edit in place changes
    // the time, and a file renamed over this one brings another inode.
    const qint64 mtime = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // A file that could not be read is tried again at every use: nothing tells when it can be.
    if (!unreadable_ && mtime == loadedMtime_ && info.st_ino == loadedInode_)
        return;
    const auto bytes = RegularFile::read(path_, kFileMaxBytes);
    // The file can vanish between the stat above and this read; that counts as no file, not as an
    // unreadable one.
    if (!bytes && bytes.error() == std::errc::no_such_file_or_directory) {
        forgetFile();
        return;
    }
    if (!bytes) {
        // Reading is tried again at each use, so the warning is given only on entering this state.
        if (!unreadable_)
            qCWarning(Log::app).noquote() << "defaults: cannot read" << path_
                                          << "- running on the defaults, the file is left as it is -"
                                          << bytes.error().text();
        unreadable_ = true;
        stored_ = json::object();
        damaged_ = false;
        return;
    }
    if (unreadable_)
        qCInfo(Log::app).noquote() << "defaults:" << path_ << "can be read again";
    unreadable_ = false;
    // This time was taken before the read, so a change made during or after it differs at the next
    // check and is loaded then.
    loadedMtime_ = mtime;
    loadedInode_ = info.st_ino;
    // The last argument turns exceptions off: invalid text yields a discarded value, which is not
    // an object and so counts as damaged.
    json parsed = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    damaged_ = bytes->size() > kFileMaxBytes || !parsed.is_object();
    stored_ = damaged_ ? json::object() : std::move(parsed);
    if (damaged_)
        qCWarning(Log::app) << "defaults: damaged file" << path_ << "read as empty";
}

void UserDefaults::forgetFile() const
{
    stored_ = json::object();
    damaged_ = false;
    unreadable_ = false;
    // These values stand for nothing loaded, so a file that appears later is read.
    loadedMtime_ = -1;
    loadedInode_ = 0;
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    reloadIfChanged();
    // Looks at the file's content alone; registered defaults and the system languages do not
    // count.
    return stored_.contains(key.toStdString());
}

std::optional<json> UserDefaults::object(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    reloadIfChanged();
    const std::string k = key.toStdString();
    // A stored null counts as found and hides the registered default.
    if (auto it = stored_.find(k); it != stored_.end())
        return *it;
    if (key == QLatin1String("AppleLanguages")) {
        json list = json::array();
        for (const QString& tag : systemLanguages())
            list.push_back(tag.toStdString());
        return list;
    }
    if (auto it = registered_.find(k); it != registered_.end())
        return *it;
    return std::nullopt;
}

bool UserDefaults::boolFor(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        // "Yes" and " TRUE " are true; other text goes by its leading integer, so "1" is true
        // while "0" and "no" are false.
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true"))
            return true;
        const auto number = leadingInteger(value->get<std::string>());
        return number && *number != 0;
    }
    return false;
}

qint64 UserDefaults::integerFor(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (value->is_number_integer()) {
        // An unsigned value above the signed range reads as 0 instead of turning negative.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return 0;
        return value->get<qint64>();
    }
    if (value->is_number_float())
        return truncated(value->get<double>()).value_or(0);
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return leadingInteger(value->get<std::string>()).value_or(0);
    return 0;
}

double UserDefaults::doubleFor(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    if (value->is_number()) {
        const double d = value->get<double>();
        return std::isfinite(d) ? d : 0;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        bool ok = false;
        // The whole text must be a number here: "12px" gives 0, where integerFor() gives 12.
        const double d = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

std::optional<QString> UserDefaults::stringFor(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    // Qt's default format keeps six significant digits: 0.1234567 becomes "0.123457".
    if (value->is_number_float())
        return QString::number(value->get<double>());
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListFor(const QString& key) const
{
    const auto value = arrayFor(key);
    if (!value)
        return std::nullopt;
    QStringList list;
    for (const json& element : *value) {
        // One element of another type rejects the whole list; an empty array gives an empty list,
        // not none.
        if (!element.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

std::optional<json> UserDefaults::arrayFor(const QString& key) const
{
    const auto value = object(key);
    if (!value || !value->is_array())
        return std::nullopt;
    return value;
}

std::optional<json> UserDefaults::dictionaryFor(const QString& key) const
{
    const auto value = object(key);
    // An object holding the data key is never a dictionary, whatever else it contains, while
    // dataFor() wants that key alone. One with further keys is therefore neither.
    if (!value || !value->is_object() || value->contains(kDataKey.toStdString()))
        return std::nullopt;
    return value;
}

std::optional<QByteArray> UserDefaults::dataFor(const QString& key) const
{
    const auto value = object(key);
    if (!value || !value->is_object())
        return std::nullopt;
    const auto it = value->find(kDataKey.toStdString());
    if (it == value->end() || !it->is_string() || value->size() != 1)
        return std::nullopt;
    // Strict decoding: a character outside Base64 gives none instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool UserDefaults::set(const QString& key, const json& value)
{
    QMutexLocker lock(&mutex_);
    // The lock is held from this reload to the end of the write, so that two threads cannot undo
    // each other's changes, and hand edits to other keys are carried along.
    reloadIfChanged();
    json next = stored_;
    next[key.toStdString()] = value;
    return write(std::move(next));
}

bool UserDefaults::setData(const QString& key, const QByteArray& data)
{
    return set(key, json{{kDataKey.toStdString(), data.toBase64().toStdString()}});
}

bool UserDefaults::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    reloadIfChanged();
    // An absent key needs no write. With a damaged or unreadable file its absence proves nothing,
    // so the call goes on to write(), which sets the file aside or refuses.
    if (!stored_.contains(key.toStdString()) && !damaged_ && !unreadable_)
        return true;
    json next = stored_;
    next.erase(key.toStdString());
    return write(std::move(next));
}

// Expects mutex_ to be held and reloadIfChanged() to have just run, since it relies on both flags.
bool UserDefaults::write(json next)
{
    if (unreadable_) {
        // Writing now would put the values it holds out of reach for good.
        qCWarning(Log::app).noquote() << "defaults: not writing" << path_ << "while it cannot be read";
        // Gives a caller that looks at errno a reason for the refusal.
        errno = EACCES;
        return false;
    }
    if (damaged_) {
        // Two damaged files within one second each get a name of their own.
        const auto aside = SafeFile::moveAside(path_, QFileInfo(path_).fileName() + QStringLiteral(".damaged-")
                                                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        if (!aside) {
            qCWarning(Log::app).noquote() << "defaults: cannot set the damaged file aside, not writing" << path_ << "-"
                                          << aside.error().text();
            return false;
        }
        qCWarning(Log::app) << "defaults: damaged file set aside as" << *aside;
        // The damaged content now has its own name, so the new file can take the old path without
        // losing it.
        damaged_ = false;
    }
    SafeFile::makePrivateFolder(QFileInfo(path_).absolutePath());
    const std::string text = next.dump(4);
    if (const auto written = SafeFile::atomicWrite(path_, QByteArray::fromStdString(text)); !written) {
        // The previous file stays as it was.
        qCWarning(Log::app).noquote() << "defaults: cannot write" << path_ << "-" << written.error().text();
        return false;
    }
    // The copy changes only once the file is in place, so after a failed write reads still match
    // the disk. Resetting the time makes the next use load the new file and note its time and
    // inode.
    stored_ = std::move(next);
    loadedMtime_ = -1;
    return true;
}

QStringList UserDefaults::systemLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace kivano
