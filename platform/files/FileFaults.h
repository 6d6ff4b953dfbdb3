#pragma once

#include <QtGlobal>
#include <cerrno>
#include <optional>

// Failures that no permission can provoke for a process running as root (a full disk, a sync
// that fails, a rename the file system refuses, a read error), injected into the checked file
// layer so the failure paths of every writer can be tried.
namespace kivano::FileFaults {

enum class Step {
    write,      // data writes: fail once `afterBytes` have gone through
    sync,       // syncing the new file's data
    place,      // giving the new file its name (link or rename)
    folderSync, // syncing the folder after the new name is in place
    read,       // reading a file through RegularFile
    exchange,   // swapping two paths in one rename
    freeSpace,  // the free space a file system reports: `afterBytes` instead of the real figure
};

struct Fault {
    Step step = Step::write;
    qint64 afterBytes = 0;
    int error = EIO;
    // How many times the step fails before it works again; 0: every time.
    int times = 0;
};

// Applies a fault to every checked file operation of the process while it lives.
class Injected {
public:
    explicit Injected(Fault fault);
    ~Injected();
    Injected(const Injected&) = delete;
    Injected& operator=(const Injected&) = delete;
};

// How many of `want` bytes may be written now: `want` without a fault, fewer when the fault's
// byte count is reached within them, -1 (errno set) once it is reached.
qint64 allowedWrite(qint64 want);
// Gives back the part of an allowance that was not written (a copy that met the end of its file),
// so the fault strikes at the byte it names.
void unused(qint64 bytes);
// Whether the step fails now; errno is set when it does.
bool fails(Step step);
// The free space to report instead of the file system's own figure, none without such a fault.
std::optional<qint64> freeSpace();

} // namespace kivano::FileFaults
