// Xvfb started as a child that ends with the test's process, the display number read back through
// a pipe; screen shots read as ZPixmap images, the colour channels placed by the masks the server
// names.
#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XWDFile.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/testenv.h"
#include "tests/support/x11lib.h"

namespace testenv {

Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& extraArgs) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // No reset when the last client goes: a test's own short connections (looking for a window,
  // reading the screen) would otherwise reset the server just as the program under test connects,
  // and the server drops that connection.
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  pid_ = startTiedServer(args, true, fds[0]);
  close(fds[1]);
  std::string num;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  if (!num.empty()) display_ = ":" + num;
}

void endChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

Xvfb::~Xvfb() { endChild(pid_); }

void Xvfb::killAbruptly() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
  // A killed server leaves its lock and socket behind: the next server must not trip on them.
  const std::string n = display_.substr(1);
  unlink(("/tmp/.X" + n + "-lock").c_str());
  unlink(("/tmp/.X11-unix/X" + n).c_str());
}

namespace {
uint32_t channel(uint32_t v, uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return (v >> shift) & 0xFF;
}

// The shot as xwd would have written it (its header, no colour map, the rows as the server sent
// them), for a person to look at after a failure.
void keepAsXwd(const std::string& file, const XImage& im, int visualClass) {
  const char name[] = "root";
  const uint32_t fields[] = {uint32_t(sz_XWDheader + sizeof name), XWD_FILE_VERSION, uint32_t(im.format),
                             uint32_t(im.depth), uint32_t(im.width), uint32_t(im.height), uint32_t(im.xoffset),
                             uint32_t(im.byte_order), uint32_t(im.bitmap_unit), uint32_t(im.bitmap_bit_order),
                             uint32_t(im.bitmap_pad), uint32_t(im.bits_per_pixel), uint32_t(im.bytes_per_line),
                             uint32_t(visualClass), uint32_t(im.red_mask), uint32_t(im.green_mask),
                             uint32_t(im.blue_mask), 8, 0, 0, uint32_t(im.width), uint32_t(im.height), 0, 0, 0};
  std::string header;
  for (uint32_t f : fields)
    for (int k = 3; k >= 0; --k) header += char((f >> (8 * k)) & 0xFF);
  header.append(name, sizeof name);
  std::ofstream out(tempDir() + file, std::ios::binary | std::ios::trunc);
  out.write(header.data(), std::streamsize(header.size()));
  out.write(im.data, std::streamsize(im.bytes_per_line) * im.height);
}
}  // namespace

TforeignWindow::TforeignWindow(int x, int y, int width, int height, bool shown) {
  auto open = x11Function<decltype(&XOpenDisplay)>("XOpenDisplay");
  auto root = x11Function<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  auto create = x11Function<decltype(&XCreateSimpleWindow)>("XCreateSimpleWindow");
  auto map = x11Function<decltype(&XMapWindow)>("XMapWindow");
  auto sync = x11Function<decltype(&XSync)>("XSync");
  if (!open || !root || !create || !map || !sync) return;
  auto* d = open(nullptr);
  if (!d) return;
  display_ = d;
  id_ = create(d, root(d), x, y, unsigned(width), unsigned(height), 0, 0, 0);
  if (shown) map(d, id_);
  sync(d, False);
}

void TforeignWindow::destroy() {
  if (id_ == 0) return;
  auto* d = static_cast<Display*>(display_);
  x11Function<decltype(&XDestroyWindow)>("XDestroyWindow")(d, id_);
  x11Function<decltype(&XSync)>("XSync")(d, False);
  id_ = 0;
}

TforeignWindow::~TforeignWindow() {
  destroy();
  if (display_) x11Function<decltype(&XCloseDisplay)>("XCloseDisplay")(static_cast<Display*>(display_));
}

// Read in this process with the request xwd sends (GetImage of the root window): a tool started
// per shot cost a process, a file written and read again, and most of a screen test's time.
Shot grabScreen(const std::string& display, const std::string& fileName) {
  Shot shot;
  auto open = x11Function<decltype(&XOpenDisplay)>("XOpenDisplay");
  auto close = x11Function<decltype(&XCloseDisplay)>("XCloseDisplay");
  auto root = x11Function<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  auto attributes = x11Function<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
  auto get = x11Function<decltype(&XGetImage)>("XGetImage");
  if (!open || !close || !root || !attributes || !get) {
    shot.error = "libX11 cannot be had";
    return shot;
  }
  Display* d = open(display.c_str());
  if (!d) {
    shot.error = "no display " + display;
    return shot;
  }
  XWindowAttributes a{};
  XImage* im = nullptr;
  if (attributes(d, root(d), &a)) im = get(d, root(d), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!im) {
    shot.error = "the root window of " + display + " could not be read";
    close(d);
    return shot;
  }
  const int bytesPerPixel = im->bits_per_pixel / 8;
  // Rows may be longer than their pixels: the row length is read, not computed.
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || im->bytes_per_line < im->width * bytesPerPixel) {
    shot.error = "unexpected image format: " + std::to_string(im->bits_per_pixel) + " bits, " +
                 std::to_string(im->bytes_per_line) + " bytes per line";
  } else {
    keepAsXwd(fileName, *im, a.visual ? a.visual->c_class : TrueColor);
    shot.width = im->width;
    shot.height = im->height;
    shot.px.resize(size_t(im->width) * size_t(im->height));
    const bool plain = bytesPerPixel == 4 && im->byte_order == LSBFirst && im->red_mask == 0xFF0000 &&
                       im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
    for (int y = 0; y < im->height; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(im->data) + size_t(y) * size_t(im->bytes_per_line);
      uint32_t* to = shot.px.data() + size_t(y) * size_t(im->width);
      if (plain) {  // what Xvfb's 24-bit screens send: the value is the colour
        std::memcpy(to, row, size_t(im->width) * 4);
        for (int x = 0; x < im->width; ++x) to[x] &= 0xFFFFFF;
        continue;
      }
      for (int x = 0; x < im->width; ++x) {
        const uint8_t* b = row + size_t(x) * size_t(bytesPerPixel);
        uint32_t v = 0;
        for (int k = 0; k < bytesPerPixel; ++k)
          v |= uint32_t(b[im->byte_order == LSBFirst ? k : bytesPerPixel - 1 - k]) << (8 * k);
        to[x] = (channel(v, uint32_t(im->red_mask)) << 16) | (channel(v, uint32_t(im->green_mask)) << 8) |
                channel(v, uint32_t(im->blue_mask));
      }
    }
  }
  XDestroyImage(im);
  close(d);
  return shot;
}

bool Stacking::above(unsigned long a, unsigned long b) const {
  const auto at = [&](unsigned long w) { return std::find(order.begin(), order.end(), w); };
  return at(a) != order.end() && at(b) != order.end() && at(a) > at(b);
}

std::string Stacking::describe() const {
  if (!error.empty()) return error;
  std::ostringstream out;
  out << std::hex << "bottom";
  for (const unsigned long w : order) out << " 0x" << w;
  out << " top, keys: 0x" << focus;
  return out.str();
}

Stacking stacking(const std::string& display) {
  Stacking s;
  auto open = x11Function<decltype(&XOpenDisplay)>("XOpenDisplay");
  auto close = x11Function<decltype(&XCloseDisplay)>("XCloseDisplay");
  auto root = x11Function<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  auto tree = x11Function<decltype(&XQueryTree)>("XQueryTree");
  auto focus = x11Function<decltype(&XGetInputFocus)>("XGetInputFocus");
  auto grab = x11Function<decltype(&XGrabServer)>("XGrabServer");
  auto ungrab = x11Function<decltype(&XUngrabServer)>("XUngrabServer");
  auto release = x11Function<decltype(&XFree)>("XFree");
  if (!open || !close || !root || !tree || !focus || !grab || !ungrab || !release) {
    s.error = "libX11 cannot be had";
    return s;
  }
  Display* d = open(display.c_str());
  if (!d) {
    s.error = "no display " + display;
    return s;
  }
  // Held still between the two questions: the keys and the stack as they stood together.
  grab(d);
  Window r = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (tree(d, root(d), &r, &parent, &children, &count)) s.order.assign(children, children + count);
  else s.error = "the windows of " + display + " could not be read";
  if (children) release(children);
  Window w = 0;
  int revert = 0;
  focus(d, &w, &revert);
  s.focus = w;
  ungrab(d);
  close(d);
  return s;
}

unsigned long topLevelOf(const std::string& display, unsigned long window) {
  auto open = x11Function<decltype(&XOpenDisplay)>("XOpenDisplay");
  auto close = x11Function<decltype(&XCloseDisplay)>("XCloseDisplay");
  auto tree = x11Function<decltype(&XQueryTree)>("XQueryTree");
  auto release = x11Function<decltype(&XFree)>("XFree");
  auto handler = x11Function<decltype(&XSetErrorHandler)>("XSetErrorHandler");
  if (!open || !close || !tree || !release || !handler || window == 0) return 0;
  Display* d = open(display.c_str());
  if (!d) return 0;
  // A window gone meanwhile answers nothing, without ending the test.
  auto* was = handler([](Display*, XErrorEvent*) { return 0; });
  unsigned long w = window, found = 0;
  for (int depth = 0; depth < 32 && found == 0; ++depth) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!tree(d, w, &r, &parent, &children, &count)) break;
    if (children) release(children);
    if (parent == r) found = w;
    w = parent;
  }
  close(d);
  handler(was);
  return found;
}

}  // namespace testenv
