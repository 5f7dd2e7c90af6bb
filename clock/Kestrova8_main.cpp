// The world clock program: opens the display, builds the main window and runs the message loop.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include <malloc.h>

#include "clock/Kestrova8main.h"
#include "core/TQYini.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "platform/x11.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_printDialogs.h"
#include "ui/r_recent2.h"
#include "ui/r_wait2.h"

// Under the leak checker: the system's font configuration and message bus keep a few blocks for
// the whole process, which are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {
// The display went (its server ended): the log says so, and edits not yet written (a renamed
// place on the Settings page) reach the locations file. File work only: the display is gone.
void displayLost() {
  ::log("display connection lost");
  if (Kestrova8Win) Kestrova8Win->saveLocationsOnLostDisplay();
  if (logObject) logObject->save();
}

// Map-sized buffers (the map page's image, built for a paint and let go after it) come straight
// from the system and go back to it when freed; glibc's moving threshold would put the next one
// on the heap, whose freed middle is never returned.
constexpr int kMapThreshold = 1024 * 1024;

// A copy already runs on these settings: two would empty each other's log and overwrite each
// other's edits. Its window comes forward, as a desktop program's does, and this start ends.
int bringRunningCopyForward(const platform::TinstanceLock& lock) {
  std::string display;
  unsigned long window = 0;
  // A copy still starting announces its window once it shows.
  constexpr uint32_t kStartingMs = 20000;
  if (lock.runningWindow(display, window, kStartingMs) && platform::x11::bringForward(display, window)) {
    // Started from another display (another session, a remote shell), the window comes forward
    // where it runs, not where this start was asked for.
    const char* own = std::getenv("DISPLAY");
    if (own && display == own) std::cerr << "Kestrova 8 is running already: its window is brought forward.\n";
    else std::cerr << "Kestrova 8 is running already on the display \"" << display << "\": its window is brought forward there.\n";
    return 0;
  }
  std::cerr << "Kestrova 8 is running already";
  if (!display.empty()) std::cerr << " on the display \"" << display << "\"";
  std::cerr << ", but its window cannot be reached; end it first to start another (it holds " << lock.path() << ").\n";
  return 1;
}
std::string usage(const std::string& cfg) {
  return "usage: Kestrova8 [--help]\n"
         "The world clock: day and night on a world map with the local times of your places, the sky\n"
         "view, astronomical data, sun-path and shadow diagrams, and its settings. It needs an X11\n"
         "display (DISPLAY) and takes no other argument; a second start brings the running copy's\n"
         "window forward.\n"
         "  --help, -h   prints this and ends (/?, -? and /h serve as well)\n"
         "Its locations and its log are kept in \"" + cfg + "\".\n"
         "The wall clock and screen saver is Kestrova_Saver (Kestrova_Saver --help).\n";
}
}  // namespace

int main(int argc, char** argv) {
  const std::string cfg = configFolderFor(platform::documentsFolder());
  // A question about the arguments opens no window and touches no file.
  if (argc > 1) {
    std::string first = argv[1];
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (first == "--help" || first == "-h" || first == "/?" || first == "-?" || first == "/h") {
      std::cout << usage(cfg);
      return 0;
    }
    std::cerr << "Kestrova8: the argument \"" << argv[1] << "\" is not one it takes\n" << usage(cfg);
    return 2;
  }
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  // Before anything is written: a second start leaves the running copy's log and files alone. The
  // lock is on the configuration folder, which every start that would share the files finds
  // whatever its environment. A folder not there yet has no copy running on it: it is made once
  // the display is known to open, so that a start that cannot show leaves nothing behind.
  std::error_code noFolder;
  const bool folderThere = std::filesystem::is_directory(cfg, noFolder);
  platform::TinstanceLock lock;
  auto locked = platform::TinstanceLock::Result::NoLock;
  if (folderThere) {
    locked = lock.acquire("Kestrova8", cfg);
    if (locked == platform::TinstanceLock::Result::Running) return bringRunningCopyForward(lock);
  }
  platform::x11::setProgramIdentity("Kestrova 8", "Kestrova8");
  platform::x11::endOnLostDisplay(displayLost);
  auto backend = platform::makeSdlBackend();
  if (!backend) {
    const char* display = std::getenv("DISPLAY");
    std::cerr << "Kestrova 8 needs an X11 display, and ";
    if (display && *display) std::cerr << "the display \"" << display << "\" could not be opened.\n";
    else std::cerr << "no display is set (DISPLAY is empty).\n";
    std::cerr << "Run it from a desktop session, or start a virtual display first:\n"
                 "  Xvfb :1 -screen 0 1920x1080x24 &\n"
                 "  DISPLAY=:1 Kestrova8\n";
    return 2;
  }
  if (!folderThere) {
    std::error_code madeOrNot;
    std::filesystem::create_directories(cfg, madeOrNot);
    locked = lock.acquire("Kestrova8", cfg);
    // Two first starts at once: the other made the folder first.
    if (locked == platform::TinstanceLock::Result::Running) return bringRunningCopyForward(lock);
  }
  // The main window is drawn at 96 DPI; the desktop's scale enlarges it, as a desktop does for a
  // program that leaves scaling to it (the wall clock follows the DPI itself).
  platform::resetDesktop(platform::scaledBackend(std::move(backend), platform::scaleForDpi(platform::x11::desktopDpi())));
  initControlSet();
  installPrinterDialogs();
  createOs();
  {
    TKestrova8Win win;
    win.onShown = [&lock](TKestrova8Win& w) {
      const char* display = std::getenv("DISPLAY");
      lock.announce(display ? display : "", platform::desktop().backend().nativeId(w.Handle()));
    };
    // The first map reaches the screen before fonts are set up: the captions come a paint later.
    win.textAfterFirstPaint = true;
    win.FormCreate();
    if (locked == platform::TinstanceLock::Result::NoLock)
      ::log("no lock against a second copy (" + lock.path() + ": " + lock.error() + "): a second start opens another window");
    // A failure that escapes a handler is reported by the form and the loop goes on.
    while (!platform::desktop().terminated()) {
      try {
        platform::Application().HandleMessage();
      } catch (const std::exception& e) {
        win.MyExceptionHandler(nullptr, e);
      }
    }
    win.FormClose();
  }
  // The module shut-downs: the busy window's painter is joined, the picked files are written.
  waitShutDown();
  recentShutDown();
  freeSettings();
  freeOs();
  freeLog();
  return 0;
}
