/*
 * Holds pointers to the libcanberra functions in use, with types taken from the library's own
 * header, and fills them by name from a library opened at run time.
 */
#pragma once

#include "platform/module/SystemLibrary.h"

#include <canberra.h>

namespace kivano {

// The functions of libcanberra that the shutter sound calls, opened on its first use.
struct Libcanberra {
    static constexpr const char* soname = "libcanberra.so.0";

    decltype(&::ca_context_create) ca_context_create = nullptr;
    decltype(&::ca_context_set_driver) ca_context_set_driver = nullptr;
    decltype(&::ca_context_change_props) ca_context_change_props = nullptr;
    decltype(&::ca_context_play) ca_context_play = nullptr;
    decltype(&::ca_context_cancel) ca_context_cancel = nullptr;
    decltype(&::ca_context_playing) ca_context_playing = nullptr;

    // Each function needs both a member above and a line here; a member without its line stays
    // null.
    void bind(SystemLibrary& library)
    {
        KIVANO_BIND(library, ca_context_create);
        KIVANO_BIND(library, ca_context_set_driver);
        KIVANO_BIND(library, ca_context_change_props);
        KIVANO_BIND(library, ca_context_play);
        KIVANO_BIND(library, ca_context_cancel);
        KIVANO_BIND(library, ca_context_playing);
    }
};

} // namespace kivano
