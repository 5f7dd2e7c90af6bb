#include "tests/support/xkeys.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace testenv {

// The libraries are opened here rather than linked: the test programs reach X only through the
// platform layer, which opens its own on first use.
struct TxKeys::Tlib {
  void* x11 = nullptr;
  void* xtst = nullptr;
  Display* display = nullptr;
  decltype(&XCloseDisplay) close = nullptr;
  decltype(&XStringToKeysym) keysym = nullptr;
  decltype(&XKeysymToKeycode) keycode = nullptr;
  decltype(&XSync) sync = nullptr;
  int (*fake)(Display*, unsigned, Bool, unsigned long) = nullptr;
  ~Tlib() {
    if (display && close) close(display);
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
};

TxKeys::TxKeys(const std::string& display) : f(std::make_unique<Tlib>()) {
  f->x11 = dlopen("libX11.so.6", RTLD_NOW);
  f->xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!f->x11 || !f->xtst) return;
  auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(f->x11, "XOpenDisplay"));
  f->close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(f->x11, "XCloseDisplay"));
  f->keysym = reinterpret_cast<decltype(&XStringToKeysym)>(dlsym(f->x11, "XStringToKeysym"));
  f->keycode = reinterpret_cast<decltype(&XKeysymToKeycode)>(dlsym(f->x11, "XKeysymToKeycode"));
  f->sync = reinterpret_cast<decltype(&XSync)>(dlsym(f->x11, "XSync"));
  f->fake = reinterpret_cast<decltype(f->fake)>(dlsym(f->xtst, "XTestFakeKeyEvent"));
  if (open && f->close && f->keysym && f->keycode && f->sync && f->fake) f->display = open(display.c_str());
}

TxKeys::~TxKeys() = default;

bool TxKeys::open() const { return f->display != nullptr; }

bool TxKeys::tap(const char* name) {
  if (!open()) return false;
  const KeySym sym = f->keysym(name);
  const KeyCode code = sym == NoSymbol ? 0 : f->keycode(f->display, sym);
  if (code == 0) return false;
  const bool sent = f->fake(f->display, code, True, CurrentTime) && f->fake(f->display, code, False, CurrentTime);
  f->sync(f->display, False);
  return sent;
}

}  // namespace testenv
