#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

namespace kivano {

// A new file that takes its name only once every byte is written and synced: the data goes to
// an unnamed file in the target's folder (or, where the file system has none, one whose name
// starts with `temporaryPrefix`), and commit() links it into place. Any failure leaves the
// target as it was, and success is reported only after the data reached the disk. Not copyable;
// an uncommitted file is discarded with the object.
class AtomicFile {
public:
    // Names of the rare named temporaries; the launch clean-up removes leftovers.
    static inline const QString temporaryPrefix = QStringLiteral(".kivano-part-");

    enum class Placement {
        replace,   // whatever holds the name is replaced in one step
        noReplace, // the commit fails with EEXIST when the name is taken
    };

    enum class Sync {
        now,   // the data is on the disk before the name appears
        later, // the data is left to the caller, who brings the file to the disk with
               // SafeFile::syncFiles (off the GUI thread) before anything that must last, such
               // as an index, names it
    };

    AtomicFile(const QString& target, QFileDevice::Permissions permissions);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    // Writes all of `data`; false (errno set) on any short or failed write.
    bool write(QByteArrayView data);
    // For writers that move data themselves (copies); they ask FileFaults for each chunk.
    int descriptor() const { return fd_; }
    bool commit(Placement placement, Sync sync = Sync::now);
    // The errno of the first failure; 0 while none happened.
    int error() const { return error_; }

private:
    bool fail();
    bool placeUnnamed(Placement placement);
    bool placeNamed(Placement placement);
    void syncFolder() const;
    void discard();

    QString target_;
    QString folder_;
    QString named_; // the temporary's path when the file system offers no unnamed files
    QFileDevice::Permissions permissions_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace kivano
