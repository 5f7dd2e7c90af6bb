// Libraries opened at their first call instead of linked: a library loaded at start costs every
// run its relocated pages whether or not it is ever used.
#pragma once

#include <dlfcn.h>

#include <string>

// The libraries of one pkg-config prefix that the build opens at their first call, ending in a
// null (kestrova_first_call in the top CMakeLists.txt).
struct kestrova_first_call_library;
extern "C" {
extern kestrova_first_call_library* const kestrova_fc_set_PNG[];
extern kestrova_first_call_library* const kestrova_fc_set_JPEG[];
extern kestrova_first_call_library* const kestrova_fc_set_GIF[];
extern kestrova_first_call_library* const kestrova_fc_set_SDL2[];
extern kestrova_first_call_library* const kestrova_fc_set_X11[];
extern kestrova_first_call_library* const kestrova_fc_set_FONTS[];
extern kestrova_first_call_library* const kestrova_fc_set_DATETZ[];
extern kestrova_first_call_library* const kestrova_fc_set_ZIP[];
}

namespace platform {

// Opens now the libraries that a first call into `set` would open. A call into a library that
// cannot be opened has nothing to return to its caller, so every path into one asks here first:
// false, with the reason ("the PNG library (libpng16.so.16) cannot be loaded: …"), fails that
// path and the program goes on. Once they are open this costs a load per library.
bool openFirstCallLibraries(kestrova_first_call_library* const* set, const char* what, std::string& error);

// Opens a library for the rest of the process; nullptr when it cannot be.
inline void* openLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Points `call` at the library's `symbol`; false when the library lacks it.
template <class F>
bool bindCall(void* library, const char* symbol, F& call) {
  call = reinterpret_cast<F>(dlsym(library, symbol));
  return call != nullptr;
}

}  // namespace platform
