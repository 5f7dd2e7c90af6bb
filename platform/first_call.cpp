// Libraries opened at the program's first call into them: the resolver behind the stubs that the
// build generates for each function such a library exports (kestrova_first_call in the top
// CMakeLists.txt). A stub jumps through its slot; an empty slot comes here once, with every
// argument register kept, and the stub then jumps to what this returns.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/library_calls.h"

// Laid out as the generated files define it.
struct kestrova_first_call_library {
  const char* soname;
  const char* names;             // the functions' names, each ending in a zero byte
  const unsigned* nameOffsets;   // where each name begins in `names`
  void** slots;                  // the resolved functions, null until first called
  void* handle;
};

bool platform::openFirstCallLibraries(kestrova_first_call_library* const* set, const char* what,
                                      std::string& error) {
  for (; *set; ++set) {
    kestrova_first_call_library* lib = *set;
    if (__atomic_load_n(&lib->handle, __ATOMIC_ACQUIRE)) continue;
    void* handle = platform::openLibrary(lib->soname);
    if (!handle) {
      const char* why = dlerror();
      error = std::string("the ") + what + " library (" + lib->soname + ") cannot be loaded" +
              (why ? std::string(": ") + why : std::string());
      return false;
    }
    __atomic_store_n(&lib->handle, handle, __ATOMIC_RELEASE);
  }
  return true;
}

extern "C" void* kestrova_first_call(kestrova_first_call_library* lib, unsigned index) {
  void* handle = __atomic_load_n(&lib->handle, __ATOMIC_ACQUIRE);
  if (!handle) {
    // Two threads may open it at once: the second dlopen gives the same handle.
    handle = platform::openLibrary(lib->soname);
    if (handle) __atomic_store_n(&lib->handle, handle, __ATOMIC_RELEASE);
  }
  const char* name = lib->names + lib->nameOffsets[index];
  void* call = handle ? dlsym(handle, name) : nullptr;
  if (!call) {
    // Only a path that skipped openFirstCallLibraries, or a library of the right name that lacks
    // one of its own functions, comes here: the stub has no way back to its caller.
    const char* why = dlerror();
    std::fprintf(stderr, "%s: cannot call %s of %s: %s\n", program_invocation_short_name, name, lib->soname,
                 why ? why : "not found");
    std::fflush(stderr);
    _exit(127);
  }
  __atomic_store_n(&lib->slots[index], call, __ATOMIC_RELEASE);
  return call;
}
