// Our own X server for tests that need a display, and the screen read back from it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

// Starts Xvfb on a free display number (Xvfb picks it and writes it to a pipe) with one screen
// of the given geometry ("1280x800x24") and the extra arguments; stops it when it goes.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen, const std::vector<std::string>& extraArgs = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  // ":N", or empty when the server did not start.
  [[nodiscard]] const std::string& display() const { return display_; }
  // Ends the server abruptly, as a crash would (SIGKILL), and waits for it.
  void killAbruptly();

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A plain window on the display ($DISPLAY), made on a connection of its own as another program
// makes one for a saver to draw in (the desktop's screen saver, its settings' preview): no toolkit
// of ours serves it. Destroyed when this goes.
class TforeignWindow {
 public:
  TforeignWindow(int x, int y, int width, int height, bool shown = true);
  ~TforeignWindow();
  TforeignWindow(const TforeignWindow&) = delete;
  TforeignWindow& operator=(const TforeignWindow&) = delete;
  // Its id; 0 when the display could not be reached.
  [[nodiscard]] unsigned long id() const { return id_; }
  // Takes it away now, as its program does when it is done with the saver.
  void destroy();

 private:
  void* display_ = nullptr;
  unsigned long id_ = 0;
};

// Ends a child the tests started: asked first (SIGTERM), killed when it has not gone within a few
// seconds, so that a child that hangs fails its test instead of stalling the run.
void endChild(pid_t pid);

// The root window as 0x00RRGGBB values; width 0 and a reason in error when it could not be read.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  std::string error;
  [[nodiscard]] uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The channels of a shot's 0x00RRGGBB value.
inline int red(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int green(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int blue(uint32_t c) { return int(c & 0xFF); }

// Reads the display's root window and keeps it, as xwd writes it, in fileName below tempDir().
Shot grabScreen(const std::string& display, const std::string& fileName);

// The top-level windows of a display as its server stacks them (the root's children, bottom to
// top) and the window that has the keys, read together; `error` says why they could not be read.
struct Stacking {
  std::vector<unsigned long> order;
  unsigned long focus = 0;
  std::string error;
  // Whether a is stacked above b, both shown on the root.
  [[nodiscard]] bool above(unsigned long a, unsigned long b) const;
  // "bottom .. top, keys: w" with the windows in hex, for a failure's message.
  [[nodiscard]] std::string describe() const;
};
Stacking stacking(const std::string& display);
// The root's child that holds a window, as Stacking orders them: the window itself on a bare
// server, the frame round it under a window manager; 0 when it is gone.
unsigned long topLevelOf(const std::string& display, unsigned long window);

}  // namespace testenv
