/*
 * Presses keys on an X display by finding libX11 and libXtst functions at run time and keeping
 * them, with the display connection, in one Tlib owned by TxKeys. The constructor opens the
 * display only when every function was found, so open() answers for both and tap() may call any of
 * them.
 */
#include "tests/support/xkeys.h"

#include <X11/Xlib.h>

#include "tests/support/x11lib.h"

namespace testenv {

struct TxKeys::Tlib {
  Display* display = nullptr;
  // Each pointer is looked up when Tlib is made and may be nullptr.
  decltype(&XCloseDisplay) close = x11Function<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XStringToKeysym) keysym = x11Function<decltype(&XStringToKeysym)>("XStringToKeysym");
  decltype(&XKeysymToKeycode) keycode = x11Function<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
  decltype(&XSync) sync = x11Function<decltype(&XSync)>("XSync");
  using Fake = int (*)(Display*, unsigned, Bool, unsigned long);
  Fake fake = x11Function<Fake>("XTestFakeKeyEvent", "libXtst.so.6");
  ~Tlib() {
    // A display is only opened when close was found, so this call always has it.
    if (display) close(display);
  }
};

TxKeys::TxKeys(const std::string& display) : f(std::make_unique<Tlib>()) {
  auto open = x11Function<decltype(&XOpenDisplay)>("XOpenDisplay");
  if (open && f->close && f->keysym && f->keycode && f->sync && f->fake) f->display = open(display.c_str());
}

TxKeys::~TxKeys() = default;

bool TxKeys::open() const { return f->display != nullptr; }

bool TxKeys::tap(const char* name) {
  if (!open()) return false;
  const KeySym sym = f->keysym(name);
  // An unknown name gives NoSymbol and a keysym with no key on this server gives 0; both end as
  // false without sending anything.
  const KeyCode code = sym == NoSymbol ? 0 : f->keycode(f->display, sym);
  if (code == 0) return false;
  // The release goes only after a press that returned nonzero; XSync waits for the server to have
  // handled both.
  const bool sent = f->fake(f->display, code, True, CurrentTime) && f->fake(f->display, code, False, CurrentTime);
  f->sync(f->display, False);
  return sent;
}

}  // namespace testenv
