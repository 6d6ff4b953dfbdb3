#pragma once

#include <QString>
#include <optional>

// The checks a module file passes before the dynamic loader sees it. The loader maps each segment
// the file's program headers name, so a file cut short would have its missing pages fault while
// the loader relocates them; and opening anything but a regular file (a FIFO) may block forever.
namespace kivano::ModuleImage {

// Why the file at `path` cannot be loaded safely: not a regular file, not a shared object of this
// machine's word size, or shorter than what its segments map. None when it can.
std::optional<QString> damage(const QString& path);

} // namespace kivano::ModuleImage
