#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace kivano {

// An exclusive advisory lock (flock) on a folder: owning the object is owning the lock; the
// descriptor is closed, and the lock released, when it is destroyed or the process ends, even by
// a crash. The descriptor is close-on-exec, so programs we start never hold it.
class InstanceLock {
public:
    enum class Status { acquired, unavailable, heldByAnother };
    struct Result {
        Status status;
        std::unique_ptr<InstanceLock> lock; // with acquired
        int error = 0;                      // errno with unavailable
    };

    // Creates the folder (0700, with its parents) when missing, then locks it without waiting.
    static Result acquire(const QString& directory);

    // The process that holds the lock on the folder, from /proc/locks; none when free or unknown.
    static std::optional<qint64> holder(const QString& directory);
    // The executable a process runs; empty when it is gone or not ours to read.
    static QString executableOf(qint64 pid);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    int descriptor() const { return descriptor_; }

private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_;
};

} // namespace kivano
