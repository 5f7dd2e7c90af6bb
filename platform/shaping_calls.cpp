/*
 * Opens HarfBuzz and FriBidi on the first call and binds each listed entry point into one shared
 * table. `loaded` stays true only if both libraries open and every bindCall reports success.
 */
#include "platform/shaping_calls.h"

#include "platform/library_calls.h"

namespace platform::shapingapi {

const Tcalls& calls() {
  static const Tcalls lib = [] {
    Tcalls c;
    void* hb = openLibrary("libharfbuzz.so.0");
    void* bidi = openLibrary("libfribidi.so.0");
    // Either library missing: the table comes back with every pointer null.
    if (!hb || !bidi) return c;
    c.loaded = true;
#define KESTROVA_HB_LOAD(name) c.loaded &= bindCall(hb, #name, c.name);
#define KESTROVA_FRIBIDI_LOAD(name) c.loaded &= bindCall(bidi, #name, c.name);
    KESTROVA_HB_CALLS(KESTROVA_HB_LOAD)
    KESTROVA_FRIBIDI_CALLS(KESTROVA_FRIBIDI_LOAD)
#undef KESTROVA_HB_LOAD
#undef KESTROVA_FRIBIDI_LOAD
    return c;
  }();
  return lib;
}

}  // namespace platform::shapingapi
