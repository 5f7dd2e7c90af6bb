#include "tests/support/x11lib.h"

#include <dlfcn.h>

namespace testenv {

// The libraries stay open for the process: their functions are looked up again at every use.
void* x11Symbol(const char* name, const char* library) {
  void* lib = dlopen(library, RTLD_NOW);
  return lib ? dlsym(lib, name) : nullptr;
}

}  // namespace testenv
