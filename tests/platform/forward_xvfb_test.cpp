// A running program's window brought forward by another process, on our own Xvfb without a window
// manager: the window comes above what covered it, and the dialogs it owns (a modal one open in
// it) come above it again and take the keys, where the window alone covered its own dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11.h"

// X11 last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/xvfb.h"

namespace {
TEST(BringForwardOnXvfb, TheWindowAndTheDialogsItOwnsComeAboveWhatCoveredThem) {
  testenv::Xvfb server{"320x240x24"};
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  auto window = [&](int x, int y, int w, int h) {
    const Window made = XCreateSimpleWindow(d, root, x, y, w, h, 0, 0, 0);
    XSelectInput(d, made, StructureNotifyMask);
    XMapWindow(d, made);
    XEvent e;
    XWindowEvent(d, made, StructureNotifyMask, &e);
    while (e.type != MapNotify) XWindowEvent(d, made, StructureNotifyMask, &e);
    return made;
  };
  const Window main = window(0, 0, 320, 240);
  const Window dialog = window(60, 60, 120, 80);
  XSetTransientForHint(d, dialog, main);
  const Window other = window(100, 100, 100, 100);  // a window of another program's, unrelated
  const Window cover = window(0, 0, 320, 240);
  XSync(d, False);
  ASSERT_TRUE(platform::x11::bringForward(server.display(), main));
  XSync(d, False);
  // Bottom to top.
  Window r = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(d, root, &r, &parent, &children, &count));
  const std::vector<Window> order(children, children + count);
  XFree(children);
  auto at = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_GT(at(main), at(cover));
  EXPECT_GT(at(dialog), at(main)) << "the window covered its own dialog";
  EXPECT_LT(at(other), at(main)) << "another program's window came forward too";
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  EXPECT_EQ(focus, dialog);
  XCloseDisplay(d);
}
}  // namespace
