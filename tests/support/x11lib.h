// libX11 for the test support's own short X connections, opened when first needed and kept open,
// not linked: the test programs reach X only through the platform layer, which opens its own.
#pragma once

namespace testenv {

// The symbol of that name in libX11 (or in the library `library` names), or nullptr when the
// library or the name cannot be had.
void* x11Symbol(const char* name, const char* library = "libX11.so.6");

template <typename F>
F x11Function(const char* name, const char* library = "libX11.so.6") {
  return reinterpret_cast<F>(x11Symbol(name, library));
}

}  // namespace testenv
