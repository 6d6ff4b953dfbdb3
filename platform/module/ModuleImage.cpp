/*
 * Checks a module file before symbolIn() passes it to dlopen, since touching a mapped page that
 * lies wholly past the end of a truncated file kills the process with SIGBUS. damage() opens the
 * file, tests its type and ELF header, then compares its size with the extent its program headers
 * claim; an empty result means no damage was found.
 */
#include "platform/module/ModuleImage.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kivano::ModuleImage {

namespace {

constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// A short read counts as failure, so a file smaller than the ELF header is refused.
bool readAt(int fd, void* into, std::size_t bytes, off_t offset)
{
    return ::pread(fd, into, bytes, offset) == ssize_t(bytes);
}

bool isSharedObject(const ElfW(Ehdr)& header)
{
    // The entry size must match because the program headers are read straight into an array of the
    // native struct.
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == kNativeClass
        && header.e_type == ET_DYN && header.e_phentsize == sizeof(ElfW(Phdr));
}

// The end of the last byte the program headers map from the file; none when the headers
// themselves lie past its end.
std::optional<std::uint64_t> mappedExtent(int fd, const ElfW(Ehdr)& header, std::uint64_t size)
{
    const std::uint64_t tableBytes = std::uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    // Subtracting after the first test keeps a huge e_phoff from wrapping the sum round to a small
    // value.
    if (header.e_phoff > size || tableBytes > size - header.e_phoff)
        return std::nullopt;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), tableBytes, off_t(header.e_phoff)))
        return std::nullopt;
    // With a 560-byte table at offset 64 the extent starts at 624; a PT_LOAD segment of 1000 file
    // bytes at 4096 raises it to 5096, so a file of 5000 bytes is refused.
    std::uint64_t extent = header.e_phoff + tableBytes;
    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_LOAD)
            continue;
        // Offset and size come from the file, so their sum is checked for overflow before it is
        // formed.
        if (segment.p_filesz > UINT64_MAX - segment.p_offset)
            return std::nullopt;
        extent = std::max<std::uint64_t>(extent, segment.p_offset + segment.p_filesz);
    }
    return extent;
}

} // namespace

std::optional<QString> damage(const QString& path)
{
    // Not blocking: a FIFO opens at once and is then refused for what it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    ElfW(Ehdr) header {};
    std::optional<QString> found;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        found = QStringLiteral("%1 is not a regular file").arg(path);
    } else if (!readAt(fd, &header, sizeof header, 0) || !isSharedObject(header)) {
        found = QStringLiteral("%1 is not a shared object").arg(path);
    } else {
        const std::uint64_t size = std::uint64_t(info.st_size);
        const std::optional<std::uint64_t> extent = mappedExtent(fd, header, size);
        if (!extent || *extent > size)
            found = QStringLiteral("%1 is cut short: %2 bytes, less than its segments map").arg(path).arg(size);
    }
    ::close(fd);
    return found;
}

} // namespace kivano::ModuleImage
