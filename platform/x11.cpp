// X11 helpers of x11.h. Every call opens its own connection (or uses the caller's) and installs
// an error handler for its extent: another program's window may vanish while we look at it.
#include "platform/x11.h"
#include "platform/library_calls.h"
#include "platform/scaling.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::x11 {
// Named outside the file's own namespace: a view's state, declared in the header, holds one.
struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

namespace {

// False when the X library cannot be opened: every path without a display of SDL's asks here.
bool xLibraryOpen() {
  std::string why;
  return openFirstCallLibraries(kestrova_fc_set_X11, "X", why);
}

DisplayPtr openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name || !xLibraryOpen()) return nullptr;
  return DisplayPtr(XOpenDisplay(nullptr));
}

int errorCount = 0;  // errors seen by the quiet handler, so that a caller can ask after a request
int ignoreErrors(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

// Swaps in a quiet error handler for a scope.
class QuietErrors {
 public:
  QuietErrors() : fold(XSetErrorHandler(ignoreErrors)) {}
  ~QuietErrors() { XSetErrorHandler(fold); }
  QuietErrors(QuietErrors const&) = delete;
  QuietErrors& operator=(QuietErrors const&) = delete;

 private:
  int (*fold)(Display*, XErrorEvent*);
};

bool hasClass(Display* d, Window w, std::string const& cls) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool yes = (hint.res_name && cls == hint.res_name) || (hint.res_class && cls == hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return yes;
}

Window search(Display* d, Window w, std::string const& cls, int depth) {
  if (hasClass(d, w, cls)) return w;
  if (depth > 8) return 0;
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = search(d, kids[i], cls, depth + 1);
  if (kids) XFree(kids);
  return found;
}
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}
// A channel byte placed under a visual's mask (masks of up to 8 bits take the top bits).
unsigned long toMask(uint8_t v, unsigned long mask) {
  const int shift = shiftOf(mask);
  const unsigned long width = mask >> shift;
  return ((static_cast<unsigned long>(v) * width + 127) / 255) << shift;
}
uint8_t fromMask(unsigned long pixel, unsigned long mask) {
  const int shift = shiftOf(mask);
  const unsigned long width = mask >> shift;
  if (width == 0) return 0;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / width);
}

using Clock = std::chrono::steady_clock;
}  // namespace

void setWindowClass(void* display, unsigned long window, std::string const& cls) {
  auto* d = static_cast<Display*>(display);
  std::string name = cls;
  XClassHint hint{};
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(d, window, &hint);
  XFlush(d);
}

namespace {
std::string gName, gClass;
void (*gOnLost)() = nullptr;

[[noreturn]] int displayLost(Display* d) {
  static bool once = false;  // the callback may itself meet the dead connection
  if (!once) {
    once = true;
    const char* name = d ? DisplayString(d) : nullptr;
    std::string text = "X connection to " + std::string(name ? name : "the display") + " broken\n";
    (void)!::write(2, text.data(), text.size());
    if (gOnLost) gOnLost();
  }
  ::_exit(1);
}
}  // namespace

void setProgramIdentity(std::string const& name, std::string const& cls) {
  gName = name;
  gClass = cls;
}
std::string const& programName() { return gName; }
std::string const& programClass() { return gClass; }

void clearTransient(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return;
  XDeleteProperty(d, window, XA_WM_TRANSIENT_FOR);
  XFlush(d);
}

void askNoDecorations(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return;
  // flags, functions, decorations, input mode, status: only the decorations are given, none.
  constexpr long kDecorationsGiven = 1L << 1;
  const long hints[5] = {kDecorationsGiven, 0, 0, 0, 0};
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(d);
}

void markDialog(void* display, unsigned long window, unsigned long owner) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0 || owner == 0) return;
  QuietErrors quiet;
  XSetTransientForHint(d, window, owner);
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XFlush(d);
}

void askToActivate(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // from an application
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

unsigned long keyboardFocus(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return kNoFocus;
  Window w = None;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  return w;
}

void setKeyboardFocus(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  if (!d) return;
  QuietErrors quiet;  // the window may go between the question and the request
  if (window > kPointerRoot) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) return;
  }
  XSetInputFocus(d, window, window > kPointerRoot ? RevertToParent : RevertToNone, CurrentTime);
  XSync(d, False);
}

namespace {
// The modifier bit that Alt sets on this server (Mod1 where no key map says otherwise).
unsigned altMask(Display* d) {
  static Display* known = nullptr;
  static unsigned mask = Mod1Mask;
  if (d == known) return mask;
  known = d;
  mask = Mod1Mask;
  const KeyCode left = XKeysymToKeycode(d, XK_Alt_L), right = XKeysymToKeycode(d, XK_Alt_R);
  if (XModifierKeymap* map = XGetModifierMapping(d)) {
    bool found = false;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex && !found; ++mod)
      for (int k = 0; k < map->max_keypermod && !found; ++k) {
        const KeyCode c = map->modifiermap[mod * map->max_keypermod + k];
        if (c != 0 && (c == left || c == right)) {
          mask = 1u << mod;
          found = true;
        }
      }
    XFreeModifiermap(map);
  }
  return mask;
}

int modsOf(Display* d, unsigned state) {
  return ((state & ShiftMask) ? kModShift : 0) | ((state & ControlMask) ? kModCtrl : 0) |
         ((state & altMask(d)) ? kModAlt : 0);
}
}  // namespace

bool eventModifiers(const void* xevent, int& mods) {
  const auto* e = static_cast<const XEvent*>(xevent);
  unsigned state = 0;
  switch (e->type) {
    case KeyPress:
    case KeyRelease: state = e->xkey.state; break;
    case ButtonPress:
    case ButtonRelease: state = e->xbutton.state; break;
    case MotionNotify: state = e->xmotion.state; break;
    case EnterNotify:
    case LeaveNotify: state = e->xcrossing.state; break;
    default: return false;
  }
  mods = modsOf(e->xany.display, state);
  return true;
}

int modifiersNow(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return kModsUnknown;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned state = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &state)) return kModsUnknown;
  return modsOf(d, state);
}

bool focusWithin(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return false;
  QuietErrors quiet;  // the focus window may go while its parents are asked for
  Window w = keyboardFocus(d);
  for (int depth = 0; w > kPointerRoot && depth < 32; ++depth) {
    if (w == window) return true;
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return false;
    if (kids) XFree(kids);
    if (parent == root) return false;
    w = parent;
  }
  return false;
}

bool windowManagerRunning(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return false;
  QuietErrors quiet;  // a manager that ended leaves its check window's id behind
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // The root names a child window of the manager's that names itself again.
  auto named = [&](Window on, Window& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(d, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                        Success &&
                    type == XA_WINDOW && format == 32 && count == 1 && data;
    if (ok) out = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return ok;
  };
  Window child = 0, self = 0;
  return named(DefaultRootWindow(d), child) && child != 0 && named(child, self) && self == child;
}

bool screenPosition(void* display, unsigned long window, int& x, int& y) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return false;
  QuietErrors quiet;
  Window child = None;
  return XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
}

std::vector<unsigned long> windowsAbove(void* display, unsigned long window) {
  auto* d = static_cast<Display*>(display);
  std::vector<unsigned long> above;
  if (!d || window == 0) return above;
  QuietErrors quiet;
  Window r = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &count) || !children) return above;
  // Bottom to top: what follows the window stands above it, the nearest first.
  const auto at = std::find(children, children + count, window);
  if (at != children + count) above.assign(at + 1, children + count);
  XFree(children);
  return above;
}

void stackBelow(void* display, unsigned long window, std::vector<unsigned long> const& above) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) return;
  XSync(d, False);  // errors of earlier requests go to their own handler, not counted here
  QuietErrors quiet;
  // A window that went meanwhile is no sibling to stack against: the next one up is.
  for (const unsigned long sibling : above) {
    const int before = errorCount;
    XWindowChanges c{};
    c.sibling = sibling;
    c.stack_mode = Below;
    XConfigureWindow(d, window, CWSibling | CWStackMode, &c);
    XSync(d, False);
    if (errorCount == before) return;
  }
}

void keepingStackPlace(void* display, unsigned long window, std::function<void()> const& change) {
  auto* d = static_cast<Display*>(display);
  if (!d || window == 0) {
    change();
    return;
  }
  // Held for a few round trips: another program of ours looking for its own place (the wall clock
  // after the same screen change) would otherwise find this window over it and keep below it.
  XGrabServer(d);
  const std::vector<unsigned long> above = windowsAbove(d, window);
  change();
  if (!above.empty()) stackBelow(d, window, above);
  XUngrabServer(d);
  XFlush(d);
}

void endOnLostDisplay(void (*onLost)()) {
  gOnLost = onLost;
  if (xLibraryOpen()) XSetIOErrorHandler(displayLost);
}

// Whether the server has RandR, asked of the core protocol: the extension's own query keeps a
// record for the connection that outlives it where the server lacks the extension.
static bool hasRandR(Display* d) {
  int opcode = 0, ev = 0, er = 0;
  return XQueryExtension(d, "RANDR", &opcode, &ev, &er) && XRRQueryExtension(d, &ev, &er);
}

namespace {
// Where the watched connection's RandR events are numbered from; -1 while none is watched.
Display* gWatched = nullptr;
int gRandrEvents = -1;
}  // namespace

bool watchScreenChanges(void* display) {
  auto* d = static_cast<Display*>(display);
  if (!d) return false;
  QuietErrors quiet;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  const long before = XGetWindowAttributes(d, root, &a) ? a.your_event_mask : 0;
  XSelectInput(d, root, before | PropertyChangeMask);
  gWatched = d;
  int ev = 0, er = 0;
  if (!hasRandR(d)) return false;
  XRRQueryExtension(d, &ev, &er);
  gRandrEvents = ev;
  // The screen's size and the CRTCs and outputs that make the monitors. Asked on a window of our
  // own, never shown: the server keeps the first selection a connection makes on a window, and
  // SDL has made one on the root window (outputs only). Every window of the screen hears them.
  XSetWindowAttributes none{};
  const Window target = XCreateWindow(d, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);
  XRRSelectInput(d, target, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XFlush(d);
  return target != 0;
}

bool isScreenChange(void* xevent) {
  auto* e = static_cast<XEvent*>(xevent);
  if (!e || e->xany.display != gWatched || !gWatched) return false;
  if (e->type == PropertyNotify)
    return e->xproperty.window == DefaultRootWindow(gWatched) &&
           e->xproperty.atom == XInternAtom(gWatched, "_NET_WORKAREA", False);
  if (gRandrEvents < 0) return false;
  if (e->type == gRandrEvents + RRScreenChangeNotify) {
    XRRUpdateConfiguration(e);
    return true;
  }
  return e->type == gRandrEvents + RRNotify;
}

void addMillimetres(std::vector<TDisplay>& list, void* display) {
  DisplayPtr own = display ? nullptr : openDisplay();
  Display* const d = display ? static_cast<Display*>(display) : own.get();
  if (!d) return;
  QuietErrors quiet;
  if (!hasRandR(d)) return;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (!res) return;
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* out = XRRGetOutputInfo(d, res, res->outputs[i]);
    if (!out) continue;
    if (out->connection == RR_Connected && out->crtc) {
      if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, out->crtc)) {
        for (auto& disp : list)
          if (disp.box.Left == c->x && disp.box.Top == c->y && disp.box.width() == static_cast<int>(c->width) &&
              disp.box.height() == static_cast<int>(c->height)) {
            disp.mmWidth = static_cast<int>(out->mm_width);
            disp.mmHeight = static_cast<int>(out->mm_height);
          }
        XRRFreeCrtcInfo(c);
      }
    }
    XRRFreeOutputInfo(out);
  }
  XRRFreeScreenResources(res);
}

std::vector<TDisplay> withoutSpanning(std::vector<TDisplay> list) {
  std::vector<bool> drop(list.size(), false);
  for (size_t i = 0; i < list.size(); ++i) {
    const TRect box = list[i].box;
    TRegion rest(box);
    int within = 0;
    for (size_t j = 0; j < list.size(); ++j) {
      const TRect o = list[j].box;
      if (j == i || o == box || o.intersected(box) != o) continue;  // only smaller boxes inside it
      rest.subtract(o);
      ++within;
    }
    drop[i] = within > 0 && rest.isEmpty();
  }
  std::vector<TDisplay> kept;
  for (size_t i = 0; i < list.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(list[i]));
  return kept;
}

namespace {
// The screen's size asked of the server: the connection's own record of it is as old as the
// last screen change it read, and this connection reads none.
TRect screenOf(Display* d) {
  Window r = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  return XGetGeometry(d, DefaultRootWindow(d), &r, &x, &y, &w, &h, &border, &depth)
             ? Rect(0, 0, int(w), int(h))
             : Rect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
}

// The desktop's work area (the first of _NET_WORKAREA, which panels set) on the screen; the whole
// screen without one. A manager that has quit leaves its last one behind, and one that counts
// monitors set larger than the screen reports beyond it: only what lies on the screen counts.
TRect workAreaOf(Display* d) {
  const Window root = DefaultRootWindow(d);
  const TRect screen = screenOf(d);
  TRect area = screen;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count >= 4) {
    const long* v = reinterpret_cast<const long*>(data);
    area = Bounds(int(v[0]), int(v[1]), int(v[2]), int(v[3])).intersected(screen);
    if (area.isEmpty()) area = screen;
  }
  if (data) XFree(data);
  return area;
}

std::string atomName(Display* d, Atom a) {
  if (a == None) return {};
  char* n = XGetAtomName(d, a);
  std::string s = n ? n : "";
  if (n) XFree(n);
  return s;
}

void addMonitor(std::vector<TDisplay>& out, std::string name, TRect box, int mmw, int mmh, bool primary) {
  TDisplay m;
  m.name = std::move(name);
  m.box = box;
  m.modeWidth = box.width();
  m.modeHeight = box.height();
  m.mmWidth = mmw;
  m.mmHeight = mmh;
  m.primary = primary;
  out.push_back(std::move(m));
}

// RandR 1.5's monitors, the ones that show a picture.
std::vector<TDisplay> randrMonitors(Display* d) {
  std::vector<TDisplay> out;
  int n = 0;
  XRRMonitorInfo* m = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
  for (int i = 0; m && i < n; ++i)
    if (m[i].width > 0 && m[i].height > 0)
      addMonitor(out, atomName(d, m[i].name), Bounds(m[i].x, m[i].y, m[i].width, m[i].height), m[i].mwidth, m[i].mheight,
                 m[i].primary != 0);
  if (m) XRRFreeMonitors(m);
  return out;
}

// The outputs that show a picture (the CRTC each is on), before RandR 1.5.
std::vector<TDisplay> randrOutputs(Display* d) {
  std::vector<TDisplay> out;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (!res) return out;
  const RROutput primary = XRRGetOutputPrimary(d, DefaultRootWindow(d));
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[i]);
    if (!o) continue;
    if (o->connection == RR_Connected && o->crtc) {
      if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, o->crtc)) {
        const TRect box = Bounds(c->x, c->y, int(c->width), int(c->height));
        const bool same = std::any_of(out.begin(), out.end(), [&](TDisplay const& e) { return e.box == box; });
        if (c->width > 0 && c->height > 0 && !same)  // outputs mirroring one picture are one monitor
          addMonitor(out, std::string(o->name, size_t(o->nameLen)), box, int(o->mm_width), int(o->mm_height),
                     res->outputs[i] == primary);
        XRRFreeCrtcInfo(c);
      }
    }
    XRRFreeOutputInfo(o);
  }
  XRRFreeScreenResources(res);
  return out;
}

// Xinerama is the last fallback, asked only where RandR names no monitor: it is opened then,
// not linked, so that programs and tools using the layer need not carry it.
struct Xinerama {
  decltype(&::XineramaQueryExtension) queryExtension = nullptr;
  decltype(&::XineramaIsActive) isActive = nullptr;
  decltype(&::XineramaQueryScreens) queryScreens = nullptr;
  bool loaded = false;
};

const Xinerama& xinerama() {
  static const Xinerama lib = [] {
    Xinerama x;
    void* h = openLibrary("libXinerama.so.1");
    x.loaded = h && bindCall(h, "XineramaQueryExtension", x.queryExtension) &&
               bindCall(h, "XineramaIsActive", x.isActive) && bindCall(h, "XineramaQueryScreens", x.queryScreens);
    return x;
  }();
  return lib;
}

std::vector<TDisplay> xineramaScreens(Display* d) {
  std::vector<TDisplay> out;
  int ev = 0, er = 0, n = 0;
  const Xinerama& x = xinerama();
  if (!x.loaded || !x.queryExtension(d, &ev, &er) || !x.isActive(d)) return out;
  XineramaScreenInfo* s = x.queryScreens(d, &n);
  for (int i = 0; s && i < n; ++i)
    addMonitor(out, "screen " + std::to_string(s[i].screen_number), Bounds(s[i].x_org, s[i].y_org, s[i].width, s[i].height),
               0, 0, i == 0);
  if (s) XFree(s);
  return out;
}
}  // namespace

std::vector<TDisplay> monitors(void* display) {
  DisplayPtr own = display ? nullptr : openDisplay();
  Display* const d = display ? static_cast<Display*>(display) : own.get();
  if (!d) return {};
  QuietErrors quiet;
  std::vector<TDisplay> out;
  int major = 0, minor = 0;
  if (hasRandR(d) && XRRQueryVersion(d, &major, &minor)) {
    if (major > 1 || (major == 1 && minor >= 5)) out = withoutSpanning(randrMonitors(d));
    if (out.empty()) out = randrOutputs(d);
  }
  if (out.empty()) out = xineramaScreens(d);
  // A desktop that names no primary monitor (no output set as such) has its first one as it.
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](TDisplay const& m) { return m.primary; }))
    out.front().primary = true;
  // A monitor set by hand (RandR 1.5) outlasts a screen made smaller under it: a window kept to
  // its work area stays on what the screen still shows of it.
  const TRect work = workAreaOf(d), screen = screenOf(d);
  for (TDisplay& m : out) {
    m.workArea = m.box.intersected(work);
    if (m.workArea.isEmpty()) m.workArea = m.box.intersected(screen);
    if (m.workArea.isEmpty()) m.workArea = m.box;
  }
  return out;
}

int xftDpi() {
  DisplayPtr d = openDisplay();
  if (!d) return 96;
  const char* rms = XResourceManagerString(d.get());
  if (!rms) return 96;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(rms);
  if (!db) return 96;
  int dpi = 96;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    const double v = std::strtod(value.addr, nullptr);
    if (v > 0 && v < 10000) dpi = static_cast<int>(std::nearbyint(v));
  }
  XrmDestroyDatabase(db);
  return dpi;
}

double desktopDpi() {
  DisplayPtr d = openDisplay();
  if (!d) return 96;
  if (const char* rms = XResourceManagerString(d.get())) {
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(rms)) {
      char* type = nullptr;
      XrmValue value{};
      double v = 0;
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) v = std::strtod(value.addr, nullptr);
      XrmDestroyDatabase(db);
      if (v > 0 && v < 10000) return v;
    }
  }
  const int screen = DefaultScreen(d.get());
  const int mm = DisplayWidthMM(d.get(), screen);
  return mm > 0 ? DisplayWidth(d.get(), screen) * 25.4 / mm : 96;
}

unsigned long findWindowByClass(std::string const& cls) {
  DisplayPtr d = openDisplay();
  if (!d || cls.empty()) return 0;
  QuietErrors quiet;
  Window w = search(d.get(), DefaultRootWindow(d.get()), cls, 0);
  XSync(d.get(), False);
  return w;
}

bool closeWindow(unsigned long window) {
  DisplayPtr d = openDisplay();
  if (!d || window == 0) return false;
  QuietErrors quiet;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d.get(), window, &a)) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), window, False, NoEventMask, &e);
  XSync(d.get(), False);
  return true;
}

struct TwindowWatch::State {
  DisplayPtr d;
  bool tried = false;  // the display is opened once
};

TwindowWatch::TwindowWatch() : f(std::make_unique<State>()) {}
TwindowWatch::~TwindowWatch() = default;

bool TwindowWatch::size(unsigned long window, TSize& out) {
  if (!f->tried) f->d = openDisplay();
  f->tried = true;
  if (!f->d || window == 0) return false;
  QuietErrors quiet;
  XWindowAttributes a;
  if (!XGetWindowAttributes(f->d.get(), window, &a)) return false;
  out = {a.width, a.height};
  return true;
}

// The windows of `stack` (bottom to top) that belong to `window`: transient for it or for one of
// them, in the stack's order. mappedOnly: only those the server shows now; a manager's list holds
// just what the program shows, mapped or not (minimised, or on another desktop, until activated).
static std::vector<Window> ownedDialogs(Display* d, Window window, const std::vector<Window>& stack, bool mappedOnly) {
  std::vector<Window> owners{window};
  for (bool more = true; more;) {
    more = false;
    for (const Window w : stack) {
      Window owner = 0;
      XWindowAttributes wa;
      if (std::find(owners.begin(), owners.end(), w) != owners.end() || !XGetTransientForHint(d, w, &owner) ||
          std::find(owners.begin(), owners.end(), owner) == owners.end() || !XGetWindowAttributes(d, w, &wa) ||
          (mappedOnly && wa.map_state != IsViewable))
        continue;
      owners.push_back(w);
      more = true;
    }
  }
  std::vector<Window> owned;
  for (const Window w : stack)
    if (w != window && std::find(owners.begin(), owners.end(), w) != owners.end()) owned.push_back(w);
  return owned;
}

bool bringForward(std::string const& display, unsigned long window) {
  DisplayPtr d(display.empty() || !xLibraryOpen() ? nullptr : XOpenDisplay(display.c_str()));
  if (!d || window == 0) return false;
  QuietErrors quiet;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d.get(), window, &a)) return false;
  if (windowManagerRunning(d.get())) {
    // On another desktop than the one shown: that desktop is shown first, as a pager does (a
    // manager may leave a window of another desktop where it is when asked to activate it).
    auto cardinal = [&](Window on, const char* name, unsigned long& out) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const bool ok = XGetWindowProperty(d.get(), on, XInternAtom(d.get(), name, False), 0, 1, False, XA_CARDINAL,
                                         &type, &format, &count, &after, &data) == Success &&
                      type == XA_CARDINAL && format == 32 && count == 1 && data;
      if (ok) out = *reinterpret_cast<unsigned long*>(data);
      if (data) XFree(data);
      return ok;
    };
    const Window root = DefaultRootWindow(d.get());
    unsigned long desktop = 0, shown = 0;
    if (cardinal(window, "_NET_WM_DESKTOP", desktop) && cardinal(root, "_NET_CURRENT_DESKTOP", shown) &&
        desktop != 0xFFFFFFFFul && desktop != shown) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = root;
      e.xclient.message_type = XInternAtom(d.get(), "_NET_CURRENT_DESKTOP", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(desktop);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // A pager's request (source 2): the manager maps a minimised window again and raises and
    // focuses it, where an application's own request may only mark it as wanting attention.
    auto activate = [&](Window w) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d.get(), DefaultRootWindow(d.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    };
    activate(window);
    // Then its open dialog, topmost first in the manager's stacking: left active, the main window
    // would take what the manager's keys do to the active window (Alt+F4) while the dialog holds ours.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.get(), root, XInternAtom(d.get(), "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      const std::vector<Window> owned = ownedDialogs(d.get(), window, std::vector<Window>(ids, ids + count), false);
      if (!owned.empty()) activate(owned.back());
    }
    if (data) XFree(data);
    XSync(d.get(), False);
    return true;
  }
  // Without a manager nobody else would: map and raise it, then the dialogs it owns (transient for
  // it or for one of them; a modal one open in it) above it again in their order, and give the
  // keyboard to the topmost once it shows. Raised alone, it covered its own modal dialog.
  XMapRaised(d.get(), window);
  std::vector<Window> owned;
  {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d.get(), DefaultRootWindow(d.get()), &r, &parent, &children, &count) && children) {
      owned = ownedDialogs(d.get(), window, std::vector<Window>(children, children + count), true);
      XFree(children);
    }
  }
  for (const Window w : owned) XRaiseWindow(d.get(), w);
  const Window keys = owned.empty() ? window : owned.back();
  XSync(d.get(), False);
  for (int i = 0; i < 50; ++i) {
    if (XGetWindowAttributes(d.get(), window, &a) && a.map_state == IsViewable) {
      XSetInputFocus(d.get(), keys, RevertToParent, CurrentTime);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XSync(d.get(), False);
  return true;
}

// ---- TdisplayName ------------------------------------------------------------------------------

struct TdisplayName::State {
  DisplayPtr d;
  std::string display;  // the one d is connected to
  void connect(std::string const& name) {
    display = name;
    d.reset(name.empty() || !xLibraryOpen() ? nullptr : XOpenDisplay(name.c_str()));
  }
};

TdisplayName::TdisplayName() : f(std::make_unique<State>()) {}
// Closing the connection that claimed the name gives it up.
TdisplayName::~TdisplayName() = default;

bool TdisplayName::claim(std::string const& display, std::string const& name, unsigned long window) {
  f->connect(display);
  if (!f->d || name.empty() || window == 0) return false;
  Display* d = f->d.get();
  QuietErrors quiet;
  const int before = errorCount;
  // Owned by the window, the name goes with it; claimed on this connection, it goes with the
  // program too.
  const Atom a = XInternAtom(d, name.c_str(), False);
  XSetSelectionOwner(d, a, window, CurrentTime);
  const bool held = XGetSelectionOwner(d, a) == window;
  return held && errorCount == before;
}

unsigned long TdisplayName::holder(std::string const& display, std::string const& name) {
  if (!f->d || f->display != display) f->connect(display);
  if (!f->d || name.empty()) return 0;
  // A name never made on this server is held by no one: it is not made by asking.
  const Atom a = XInternAtom(f->d.get(), name.c_str(), True);
  return a == None ? 0 : XGetSelectionOwner(f->d.get(), a);
}

namespace {
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
int vanishedTolerant(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
  return previousHandler ? previousHandler(d, e) : 0;
}
}  // namespace

void ignoreVanishedWindows() {
  // Installed before every display start: SDL passes errors on to the handler it found and puts
  // it back as it quits. Never after SDL starts, or SDL's handler would become our previous one
  // and pass errors back to us.
  auto* was = XSetErrorHandler(vanishedTolerant);
  if (was != vanishedTolerant) previousHandler = was;
}

unsigned long createChildWindow(void* display, unsigned long host, int x, int y, int width, int height) {
  auto* d = static_cast<Display*>(display);
  if (!d || host == 0) return 0;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, host, &a)) return 0;
  const Window w = XCreateSimpleWindow(d, host, x, y, static_cast<unsigned>(std::max(width, 1)),
                                       static_cast<unsigned>(std::max(height, 1)), 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

bool grabWindow(unsigned long window, TSurface& out) {
  DisplayPtr d = openDisplay();
  if (!d || window == 0) return false;
  QuietErrors quiet;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d.get(), window, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
    return false;
  XImage* img = XGetImage(d.get(), window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
  if (!img) return false;
  const bool ok = out.create(a.width, a.height, 24);
  for (int y = 0; ok && y < a.height; ++y) {
    uint8_t* row = out.row(y);
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      row[x * 3] = fromMask(p, a.visual->blue_mask);
      row[x * 3 + 1] = fromMask(p, a.visual->green_mask);
      row[x * 3 + 2] = fromMask(p, a.visual->red_mask);
    }
  }
  XDestroyImage(img);
  return ok;
}

namespace {
bool grabDesktop(TRect const& r, TSurface& out);
}

bool grabScreen(TRect const& r, TSurface& out) {
  const double s = presentationScale();
  if (s == 1) return grabDesktop(r, out);
  // Our rectangle in the desktop's pixels, read there and brought back to ours pixel by pixel.
  const TRect big = Rect(static_cast<int>(std::floor(r.Left * s)), static_cast<int>(std::floor(r.Top * s)),
                         static_cast<int>(std::ceil(r.Right * s)), static_cast<int>(std::ceil(r.Bottom * s)));
  TSurface grabbed;
  if (!grabDesktop(big, grabbed) || !out.create(r.width(), r.height(), 24)) return false;
  for (int y = 0; y < r.height(); ++y) {
    const int gy = std::min(static_cast<int>(std::floor((r.Top + y) * s)) - big.Top, grabbed.height() - 1);
    for (int x = 0; x < r.width(); ++x) {
      const int gx = std::min(static_cast<int>(std::floor((r.Left + x) * s)) - big.Left, grabbed.width() - 1);
      std::memcpy(out.row(y) + x * 3, grabbed.row(gy) + gx * 3, 3);
    }
  }
  return true;
}

namespace {
bool grabDesktop(TRect const& r, TSurface& out) {
  DisplayPtr d = openDisplay();
  if (!d || r.width() <= 0 || r.height() <= 0) return false;
  QuietErrors quiet;
  const Window root = DefaultRootWindow(d.get());
  XWindowAttributes a;
  if (!XGetWindowAttributes(d.get(), root, &a)) return false;
  // Only the part on the screen is read; the rest stays black.
  const TRect on = r.intersected(Rect(0, 0, a.width, a.height));
  if (!out.create(r.width(), r.height(), 24)) return false;
  if (on.isEmpty()) return true;
  XImage* img = XGetImage(d.get(), root, on.Left, on.Top, static_cast<unsigned>(on.width()),
                          static_cast<unsigned>(on.height()), AllPlanes, ZPixmap);
  if (!img) return false;
  for (int y = 0; y < on.height(); ++y) {
    uint8_t* row = out.row(y + on.Top - r.Top);
    for (int x = 0; x < on.width(); ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      uint8_t* px = row + (x + on.Left - r.Left) * 3;
      px[0] = fromMask(p, a.visual->blue_mask);
      px[1] = fromMask(p, a.visual->green_mask);
      px[2] = fromMask(p, a.visual->red_mask);
    }
  }
  XDestroyImage(img);
  return true;
}
}  // namespace

void shapeWindow(unsigned long window, std::vector<TRect> const& partsIn) {
  const double s = presentationScale();
  std::vector<TRect> parts;
  for (TRect const& p : partsIn)
    parts.push_back(Rect(static_cast<int>(std::floor(p.Left * s)), static_cast<int>(std::floor(p.Top * s)),
                         static_cast<int>(std::ceil(p.Right * s)), static_cast<int>(std::ceil(p.Bottom * s))));
  DisplayPtr d = openDisplay();
  if (!d || window == 0) return;
  int ev = 0, er = 0;
  if (!XShapeQueryExtension(d.get(), &ev, &er)) return;
  QuietErrors quiet;
  std::vector<XRectangle> rs;
  rs.reserve(parts.size());
  for (TRect const& p : parts)
    if (!p.isEmpty())
      rs.push_back({static_cast<short>(p.Left), static_cast<short>(p.Top), static_cast<unsigned short>(p.width()),
                    static_cast<unsigned short>(p.height())});
  XShapeCombineRectangles(d.get(), window, ShapeBounding, 0, 0, rs.data(), static_cast<int>(rs.size()), ShapeSet,
                          Unsorted);
  XShapeCombineRectangles(d.get(), window, ShapeInput, 0, 0, rs.data(), static_cast<int>(rs.size()), ShapeSet,
                          Unsorted);
  XSync(d.get(), False);
}

// ---- TembeddedView -----------------------------------------------------------------------------

struct TembeddedView::State {
  DisplayPtr d;
  int (*oldHandler)(Display*, XErrorEvent*) = nullptr;
  Window host = 0, child = 0;
  int width = 0, height = 0;
  XImage* image = nullptr;
  GC gc = nullptr;
  bool gone = false;

  void paint() {
    if (!image || gone) return;
    XPutImage(d.get(), child, gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
              static_cast<unsigned>(image->height));
    XFlush(d.get());
  }
  bool hostMapped() {
    XWindowAttributes a;
    return XGetWindowAttributes(d.get(), host, &a) && a.map_state == IsViewable;
  }
};

TembeddedView::TembeddedView() : f(std::make_unique<State>()) {}

TembeddedView::~TembeddedView() {
  if (!f->d) return;
  if (f->image) XDestroyImage(f->image);
  if (f->gc) XFreeGC(f->d.get(), f->gc);
  if (f->child && !f->gone) XDestroyWindow(f->d.get(), f->child);
  XSync(f->d.get(), False);
  XSetErrorHandler(f->oldHandler);
}

bool TembeddedView::open(unsigned long host, uint32_t waitMs) {
  f->d = openDisplay();
  if (!f->d || host == 0) return false;
  f->oldHandler = XSetErrorHandler(ignoreErrors);
  Display* d = f->d.get();
  f->host = host;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  XWindowAttributes a{};
  for (;;) {
    if (!XGetWindowAttributes(d, host, &a)) return false;  // no such window
    if (a.map_state == IsViewable) break;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  f->width = std::max(a.width, 1);
  f->height = std::max(a.height, 1);
  const int before = errorCount;
  f->child = createChildWindow(d, host, 0, 0, f->width, f->height);
  if (f->child == 0) return false;
  XSelectInput(d, host, StructureNotifyMask);
  XSelectInput(d, f->child, ExposureMask | StructureNotifyMask);
  f->gc = XCreateGC(d, f->child, 0, nullptr);
  XSync(d, False);
  if (errorCount != before) {  // the host went while we built the child
    f->gone = true;
    return false;
  }
  return true;
}

TSize TembeddedView::size() const { return {f->width, f->height}; }

unsigned long TembeddedView::id() const { return f->child; }

void TembeddedView::show(TSurface const& picture) {
  if (!f->d || !f->child || picture.empty()) return;
  Display* d = f->d.get();
  const int screen = DefaultScreen(d);
  Visual* v = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  const int w = std::min(picture.width(), f->width), h = std::min(picture.height(), f->height);
  if (w <= 0 || h <= 0) return;
  if (f->image) XDestroyImage(f->image);
  f->image = XCreateImage(d, v, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 32, 0);
  if (!f->image) return;
  f->image->data = static_cast<char*>(std::calloc(static_cast<size_t>(f->image->bytes_per_line) * h, 1));
  const int step = picture.bitsPerPixel() / 8;
  for (int y = 0; y < h; ++y) {
    uint8_t const* row = picture.row(y);
    for (int x = 0; x < w; ++x) {
      uint8_t const* p = row + x * step;
      XPutPixel(f->image, x, y, toMask(p[2], v->red_mask) | toMask(p[1], v->green_mask) | toMask(p[0], v->blue_mask));
    }
  }
  f->paint();
}

bool TembeddedView::serve(uint32_t ms) {
  if (!f->d || f->gone) return false;
  Display* d = f->d.get();
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  auto lastCheck = Clock::now();
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose && e.xexpose.window == f->child && e.xexpose.count == 0) f->paint();
      if (e.type == DestroyNotify && (e.xdestroywindow.window == f->child || e.xdestroywindow.window == f->host))
        f->gone = true;
      if (e.type == UnmapNotify && e.xunmap.window == f->host) f->gone = true;
    }
    if (f->gone) return false;
    const auto now = Clock::now();
    // Events can be missed when the host goes between our requests: ask now and then.
    if (now - lastCheck > std::chrono::milliseconds(250)) {
      lastCheck = now;
      if (!f->hostMapped()) {
        f->gone = true;
        return false;
      }
    }
    if (now >= deadline) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left, 250)));
  }
}

// ---- the worker thread's view ------------------------------------------------------------------

namespace {
class TX11ThreadView : public TthreadView {
 public:
  ~TX11ThreadView() override {
    std::lock_guard<std::mutex> lock(fmu);
    if (!fd) return;
    if (fimage) XDestroyImage(fimage);
    if (fgc) XFreeGC(fd.get(), fgc);
    if (fwin) XDestroyWindow(fd.get(), fwin);  // already gone with a closed form: the error is ignored
    XSync(fd.get(), False);
  }

  bool open(unsigned long parent) {
    fd = openDisplay();
    if (!fd || parent == 0) return false;
    Display* d = fd.get();
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, parent, &a)) return false;
    fparent = parent;
    fvisual = a.visual;
    fdepth = a.depth;
    fcolormap = a.colormap;
    fgc = XCreateGC(d, parent, 0, nullptr);  // for any window of the parent's depth
    XSync(d, False);
    return fgc != nullptr;
  }

  void setBounds(TRect const& r) override {
    std::lock_guard<std::mutex> lock(fmu);
    if (r == fbounds) return;
    fbounds = r;
    if (!fwin) return;
    XMoveResizeWindow(fd.get(), fwin, r.Left, r.Top, static_cast<unsigned>(std::max(r.width(), 1)),
                      static_cast<unsigned>(std::max(r.height(), 1)));
    XFlush(fd.get());
  }

  // The window exists only while it shows: the form's own windowing asks for the form's children
  // on each of its moves, and the list a child makes it keep is never freed there.
  void show(bool on) override {
    std::lock_guard<std::mutex> lock(fmu);
    Display* d = fd.get();
    if (on && !fwin) {
      XSetWindowAttributes wa{};
      wa.background_pixmap = None;  // nothing is cleared: the form shows until the first picture
      wa.bit_gravity = NorthWestGravity;
      wa.colormap = fcolormap;
      fwin = XCreateWindow(d, fparent, fbounds.Left, fbounds.Top, static_cast<unsigned>(std::max(fbounds.width(), 1)),
                           static_cast<unsigned>(std::max(fbounds.height(), 1)), 0, fdepth, InputOutput, fvisual,
                           CWBackPixmap | CWBitGravity | CWColormap, &wa);
    }
    if (on && fwin) XMapRaised(d, fwin);
    if (!on && fwin) {
      XDestroyWindow(d, fwin);
      fwin = 0;
    }
    // Hidden means hidden now: the form repaints what the view covered as soon as it can.
    XSync(d, False);
  }

  void present(TSurface const& pic) override {
    std::lock_guard<std::mutex> lock(fmu);
    const int w = std::min(pic.width(), fbounds.width()), h = std::min(pic.height(), fbounds.height());
    if (pic.empty() || w <= 0 || h <= 0 || !fwin) return;
    if (!fimage || fimage->width != w || fimage->height != h) {
      if (fimage) XDestroyImage(fimage);
      fimage = XCreateImage(fd.get(), fvisual, static_cast<unsigned>(fdepth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
      if (!fimage) return;
      fimage->data = static_cast<char*>(std::calloc(static_cast<size_t>(fimage->bytes_per_line) * h, 1));
    }
    const int step = pic.bitsPerPixel() / 8;
    // The usual true-colour layout is written directly; any other through XPutPixel.
    const bool direct = fimage->bits_per_pixel == 32 && fimage->byte_order == LSBFirst &&
                        fvisual->red_mask == 0xFF0000 && fvisual->green_mask == 0xFF00 && fvisual->blue_mask == 0xFF;
    for (int y = 0; y < h; ++y) {
      uint8_t const* row = pic.row(y);
      if (direct) {
        auto* out = reinterpret_cast<uint8_t*>(fimage->data + static_cast<size_t>(y) * fimage->bytes_per_line);
        for (int x = 0; x < w; ++x) {
          uint8_t const* p = row + x * step;
          out[x * 4] = p[0];
          out[x * 4 + 1] = p[1];
          out[x * 4 + 2] = p[2];
          out[x * 4 + 3] = 0;
        }
      } else {
        for (int x = 0; x < w; ++x) {
          uint8_t const* p = row + x * step;
          XPutPixel(fimage, x, y,
                    toMask(p[2], fvisual->red_mask) | toMask(p[1], fvisual->green_mask) | toMask(p[0], fvisual->blue_mask));
        }
      }
    }
    XPutImage(fd.get(), fwin, fgc, fimage, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(fd.get());
  }

 private:
  std::mutex fmu;
  DisplayPtr fd;
  Window fwin = 0;     // while shown
  Window fparent = 0;  // the form's window
  Colormap fcolormap = 0;
  GC fgc = nullptr;
  Visual* fvisual = nullptr;
  int fdepth = 24;
  XImage* fimage = nullptr;
  TRect fbounds;
};
}  // namespace

std::unique_ptr<TthreadView> makeThreadView(unsigned long parent) {
  auto v = std::make_unique<TX11ThreadView>();
  if (!v->open(parent)) return nullptr;
  return v;
}

}  // namespace platform::x11

namespace platform::x11 {

void widenBgrRow(const uint8_t* src, uint8_t* dst, int n) {
  for (int i = 0; i + 1 < n; ++i) {
    uint32_t v;
    std::memcpy(&v, src + 3 * i, 4);
    v |= 0xFF000000u;
    std::memcpy(dst + 4 * i, &v, 4);
  }
  if (n > 0) {
    const uint8_t* s = src + 3 * (n - 1);
    const uint32_t v = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | 0xFF000000u;
    std::memcpy(dst + 4 * (n - 1), &v, 4);
  }
}

namespace {
// One band's bytes: a few dozen rows of a full-HD window, so a full frame costs a dozen round trips.
constexpr size_t kBandBytes = size_t(512) << 10;
}  // namespace

struct TbandPresenter::State {
  Display* d = nullptr;
  Window w = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;  // the band: its width is the widest rectangle put so far
  XShmSegmentInfo shm{};
  bool useShm = false;

  void dropImage() {
    if (!image) return;
    if (shm.shmaddr) {
      XShmDetach(d, &shm);
      XSync(d, False);
      shmdt(shm.shmaddr);
      shm = {};
      image->data = nullptr;  // not the heap's to free
    }
    XDestroyImage(image);  // frees a plain band's memory
    image = nullptr;
  }

  // A band at least `width` pixels wide; false when none can be made.
  bool band(int width) {
    if (image && image->width >= width) return true;
    dropImage();
    const int rows = std::max(1, static_cast<int>(kBandBytes / (size_t(width) * 4)));
    if (useShm) {
      image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                              static_cast<unsigned>(width), static_cast<unsigned>(rows));
      if (image && image->bits_per_pixel == 32) {
        shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(rows), IPC_CREAT | 0600);
        void* at = shm.shmid >= 0 ? shmat(shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (at != reinterpret_cast<void*>(-1)) {
          shm.shmaddr = image->data = static_cast<char*>(at);
          shm.readOnly = False;
          // A server on another machine refuses the segment: the bands then go as plain requests.
          QuietErrors quiet;
          const int before = errorCount;
          XShmAttach(d, &shm);
          XSync(d, False);
          const bool attached = errorCount == before;
          shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
          if (attached) return true;
          shmdt(shm.shmaddr);
        } else if (shm.shmid >= 0) {
          shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        shm = {};
        image->data = nullptr;
      }
      if (image) XDestroyImage(image);
      image = nullptr;
      useShm = false;
    }
    image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                         static_cast<unsigned>(rows), 32, 0);
    if (!image) return false;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(rows)));
    if (!image->data || image->bits_per_pixel != 32) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    return true;
  }
};

TbandPresenter::TbandPresenter() : f(std::make_unique<State>()) {}

TbandPresenter::~TbandPresenter() {
  if (!f->d) return;
  f->dropImage();
  if (f->gc) XFreeGC(f->d, f->gc);
}

bool TbandPresenter::open(void* display, unsigned long window) {
  Display* d = static_cast<Display*>(display);
  if (!d || window == 0 || f->d) return false;
  XWindowAttributes a{};
  {
    QuietErrors quiet;
    if (!XGetWindowAttributes(d, window, &a) || !a.visual) return false;
  }
  // Blue, green and red bytes in that order, as the back buffer's: rows are widened, not mixed.
  // A direct-colour window has the identity ramp SDL gives it, so its pixels read the same.
  const Visual* v = a.visual;
  if ((v->c_class != TrueColor && v->c_class != DirectColor) || (a.depth != 24 && a.depth != 32) || v->red_mask != 0xFF0000 ||
      v->green_mask != 0xFF00 || v->blue_mask != 0xFF || ImageByteOrder(d) != LSBFirst)
    return false;
  f->d = d;
  f->w = window;
  f->visual = a.visual;
  f->depth = a.depth;
  f->gc = XCreateGC(d, window, 0, nullptr);
  f->useShm = XShmQueryExtension(d);
  return f->gc != nullptr;
}

bool TbandPresenter::shared() const { return f->useShm; }

void TbandPresenter::put(TSurface const& buf, std::span<TRect const> rects) {
  if (!f->d || buf.empty() || buf.bitsPerPixel() != 24) return;
  bool sent = false;
  for (TRect r : rects) {
    r.intersect(buf.bounds());
    if (r.isEmpty() || !f->band(r.width())) continue;
    XImage* im = f->image;
    for (int top = r.Top; top < r.Bottom; top += im->height) {
      const int rows = std::min(im->height, r.Bottom - top);
      for (int y = 0; y < rows; ++y)
        widenBgrRow(buf.row(top + y) + r.Left * 3, reinterpret_cast<uint8_t*>(im->data) + ptrdiff_t(y) * im->bytes_per_line,
                    r.width());
      if (f->useShm) {
        XShmPutImage(f->d, f->w, f->gc, im, 0, 0, r.Left, top, static_cast<unsigned>(r.width()),
                     static_cast<unsigned>(rows), False);
        // The server reads the band from our memory: it is refilled only once the put is done.
        XSync(f->d, False);
      } else {
        XPutImage(f->d, f->w, f->gc, im, 0, 0, r.Left, top, static_cast<unsigned>(r.width()),
                  static_cast<unsigned>(rows));
      }
      sent = true;
    }
  }
  if (sent && !f->useShm) XFlush(f->d);
}

}  // namespace platform::x11
