/*
 * Holds a table of pointers to libheif functions, each with the type its own header declares, so
 * calls through the table are checked by the compiler although the library is looked up at run
 * time. The pointers start null and bind goes through them one by one, so it has to run before a
 * call is made through the table.
 */
#pragma once

#include "platform/module/SystemLibrary.h"

#include <libheif/heif.h>

namespace kivano {

// The functions of libheif that the HEIF codec calls, opened on its first use.
struct Libheif {
    // The name carries the ABI major version, so a library with an incompatible interface is not
    // picked up.
    static constexpr const char* soname = "libheif.so.1";

    // The leading :: names the global function, not the member of the same name; decltype only
    // takes its type, so no link-time reference to libheif arises.
    decltype(&::heif_context_alloc) heif_context_alloc = nullptr;
    decltype(&::heif_context_free) heif_context_free = nullptr;
    // The context keeps pointing into the caller's bytes, so they must outlive it.
    decltype(&::heif_context_read_from_memory_without_copy) heif_context_read_from_memory_without_copy = nullptr;
    decltype(&::heif_context_get_primary_image_handle) heif_context_get_primary_image_handle = nullptr;
    decltype(&::heif_context_get_encoder_for_format) heif_context_get_encoder_for_format = nullptr;
    decltype(&::heif_context_encode_image) heif_context_encode_image = nullptr;
    decltype(&::heif_context_write) heif_context_write = nullptr;
    // Codecs are optional in libheif, so support for a format has to be asked for at run time.
    decltype(&::heif_have_decoder_for_format) heif_have_decoder_for_format = nullptr;
    decltype(&::heif_have_encoder_for_format) heif_have_encoder_for_format = nullptr;
    decltype(&::heif_image_handle_release) heif_image_handle_release = nullptr;
    decltype(&::heif_image_handle_get_width) heif_image_handle_get_width = nullptr;
    decltype(&::heif_image_handle_get_height) heif_image_handle_get_height = nullptr;
    decltype(&::heif_decode_image) heif_decode_image = nullptr;
    decltype(&::heif_image_create) heif_image_create = nullptr;
    decltype(&::heif_image_release) heif_image_release = nullptr;
    decltype(&::heif_image_add_plane) heif_image_add_plane = nullptr;
    // Rows are a stride apart, which can be more than the width in bytes.
    decltype(&::heif_image_get_plane) heif_image_get_plane = nullptr;
    decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly = nullptr;
    decltype(&::heif_image_get_width) heif_image_get_width = nullptr;
    decltype(&::heif_image_get_height) heif_image_get_height = nullptr;
    decltype(&::heif_encoder_set_lossy_quality) heif_encoder_set_lossy_quality = nullptr;
    decltype(&::heif_encoder_release) heif_encoder_release = nullptr;

    // A new function needs both a member above and a line here; without the line its pointer stays
    // null and calling it crashes.
    void bind(SystemLibrary& library)
    {
        KIVANO_BIND(library, heif_context_alloc);
        KIVANO_BIND(library, heif_context_free);
        KIVANO_BIND(library, heif_context_read_from_memory_without_copy);
        KIVANO_BIND(library, heif_context_get_primary_image_handle);
        KIVANO_BIND(library, heif_context_get_encoder_for_format);
        KIVANO_BIND(library, heif_context_encode_image);
        KIVANO_BIND(library, heif_context_write);
        KIVANO_BIND(library, heif_have_decoder_for_format);
        KIVANO_BIND(library, heif_have_encoder_for_format);
        KIVANO_BIND(library, heif_image_handle_release);
        KIVANO_BIND(library, heif_image_handle_get_width);
        KIVANO_BIND(library, heif_image_handle_get_height);
        KIVANO_BIND(library, heif_decode_image);
        KIVANO_BIND(library, heif_image_create);
        KIVANO_BIND(library, heif_image_release);
        KIVANO_BIND(library, heif_image_add_plane);
        KIVANO_BIND(library, heif_image_get_plane);
        KIVANO_BIND(library, heif_image_get_plane_readonly);
        KIVANO_BIND(library, heif_image_get_width);
        KIVANO_BIND(library, heif_image_get_height);
        KIVANO_BIND(library, heif_encoder_set_lossy_quality);
        KIVANO_BIND(library, heif_encoder_release);
    }
};

} // namespace kivano
