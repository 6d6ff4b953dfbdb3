#pragma once

#include <QString>
#include <system_error>

namespace kivano {

// A failure in the operating system's terms: its error number (read by platform/ right where a
// call failed) and the C library's text for it.
struct SystemError {
    int code = 0;

    // The description the C library gives, in the language of the process's locale.
    QString text() const;

    bool operator==(std::errc condition) const { return code == int(condition); }
};

} // namespace kivano
