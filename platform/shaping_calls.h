// The HarfBuzz and FriBidi calls the text layout makes, through the libraries opened at the first
// line that needs shaping or reordering instead of linked: HarfBuzz brings GLib and Graphite with
// it, pages every run would carry although text of the Latin, Greek, Cyrillic and CJK scripts
// never reaches them. Names are the libraries' own.
#pragma once

#include <fribidi.h>
#include <hb.h>

#define KESTROVA_HB_CALLS(X)                                                                          \
  X(hb_blob_create_from_file) X(hb_blob_destroy) X(hb_face_create) X(hb_face_destroy)                \
  X(hb_font_create) X(hb_font_destroy) X(hb_font_set_scale) X(hb_font_set_ppem)                      \
  X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_clear_contents) X(hb_buffer_add_utf32)        \
  X(hb_buffer_set_direction) X(hb_buffer_set_script) X(hb_buffer_set_cluster_level) X(hb_shape)      \
  X(hb_buffer_set_flags)                                                                             \
  X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions) X(hb_unicode_funcs_get_default)      \
  X(hb_unicode_script) X(hb_unicode_general_category)

#define KESTROVA_FRIBIDI_CALLS(X) \
  X(fribidi_get_bidi_types) X(fribidi_get_bracket_types) X(fribidi_get_par_embedding_levels_ex)

namespace platform::shapingapi {

struct Tcalls {
#define KESTROVA_SHAPING_MEMBER(name) decltype(&::name) name = nullptr;
  KESTROVA_HB_CALLS(KESTROVA_SHAPING_MEMBER)
  KESTROVA_FRIBIDI_CALLS(KESTROVA_SHAPING_MEMBER)
#undef KESTROVA_SHAPING_MEMBER
  bool loaded = false;  // both libraries, every call above
};

// The calls, both libraries opened on first use; `loaded` is false when either cannot be.
const Tcalls& calls();

}  // namespace platform::shapingapi
