// The wall clock and screen saver program: start-up, the window and its messages, the preview.
#include "saver/RunSaver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include <malloc.h>

#include "astro/r_SunLoc_file.h"
#include "astro/r_sunLite.h"
#include "core/r_Monitors.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "core/r_log.h"
#include "core/r_paths.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/process.h"
#include "platform/x11.h"
#include "storage/r_sqlite.h"

using namespace platform;

namespace {
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool fileThere(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}
}  // namespace

// ---- command line and settings --------------------------------------------------------------------

std::string saverUsage() {
  // Appended, not summed: GCC 12 warns, wrongly, of a copy past the end of a summed temporary here.
  std::string usage = "usage: ";
  usage += kSaverExeName;
  usage += " [/s | /c | wall | /p <window id> | -root | -window-id <window id>]\n"
           "  (none), /s   the screen saver, full screen: a click or a sudden mouse move ends it\n"
           "  /c           the same (there is nothing to configure)\n"
           "  wall         the wall clock, as the world clock starts it: only a click or a close request ends it\n"
           "  /p <id>      a preview inside the X window of that id, until it goes (the id in decimal, or in\n"
           "               hexadecimal with 0x as X tools print it; /p:<id> serves as well)\n"
           "  -root        as XScreenSaver starts it: the screen saver in the window XSCREENSAVER_WINDOW\n"
           "               names, until that window goes (none and /s do the same where it is set);\n"
           "               without it, full screen\n"
           "  -window-id <id>  the screen saver inside the X window of that id, until it goes\n"
           "Arguments are read in either case; -s, -c and -p serve as well as /s, /c and /p.\n";
  return usage;
}

TsaverArgs parseSaverArgs(const std::string& exePath, const std::vector<std::string>& args) {
  TsaverArgs a;
  // Run under the screen saver's own name (ending in "r"), a mouse jump ends it.
  a.quitOnMove = !exePath.empty() && std::tolower(static_cast<unsigned char>(exePath.back())) == 'r';
  if (args.empty()) {
    a.place = SaverPlace::SaversWindow;
    return a;
  }
  const std::string first = upper(args[0]);
  auto unknown = [&](const std::string& arg) {
    a.mode = SaverMode::Unknown;
    a.unknown = arg;
    return a;
  };
  if (first == "--HELP" || first == "-H" || first == "/?" || first == "-?" || first == "/H") {
    a.mode = SaverMode::Help;
    return a;
  }
  if (first.starts_with("/P") || first.starts_with("-P") || first.starts_with("P")) {
    a.mode = SaverMode::Preview;
    // "/p:4711" carries the id as "/c:4711" does; else the next argument is the id.
    const size_t colon = args[0].find(':');
    const bool joined = colon != std::string::npos;
    if (joined) a.host = args[0].substr(colon + 1);
    else if (args.size() > 1) a.host = args[1];
    const size_t used = joined ? 1 : 2;
    return args.size() > used ? unknown(args[used]) : a;
  }
  if (first == "WALL") {
    a.quitOnMove = false;
    return args.size() > 1 ? unknown(args[1]) : a;
  }
  // The desktop's screen saver (XScreenSaver) names the window to draw in: "-root" for its own
  // window (the variable names it), "-window-id" followed by its id. Its settings pass both for
  // their preview ("--root --window-id 0x400bd9"): the id names the window, in either order.
  auto isRoot = [](const std::string& s) { return s == "-ROOT" || s == "--ROOT"; };
  auto isWindowId = [](const std::string& s) { return s == "-WINDOW-ID" || s == "--WINDOW-ID"; };
  if (isRoot(first) || isWindowId(first)) {
    a.place = SaverPlace::SaversWindow;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string arg = upper(args[i]);
      if (isWindowId(arg)) {
        a.place = SaverPlace::GivenWindow;
        a.host = i + 1 < args.size() ? args[++i] : std::string();
      } else if (!isRoot(arg)) {
        return unknown(args[i]);
      }
    }
    return a;
  }
  // The screen saver's own switches, as a desktop passes them: "/c:1234" and "/a 1234" name the
  // window that asked.
  const std::string sw = first.substr(0, first.find(':'));
  const bool withWindow = sw == "/C" || sw == "-C" || sw == "/A" || sw == "-A";
  if (!withWindow && sw != "/S" && sw != "-S") return unknown(args[0]);
  if (!withWindow && first.size() > 2) return unknown(args[0]);
  if (args.size() > (withWindow ? 2u : 1u)) return unknown(args[withWindow ? 2 : 1]);
  if (!withWindow) a.place = SaverPlace::SaversWindow;
  return a;
}

bool parseHostId(const std::string& text, unsigned long& id) {
  // X tools print window ids in hexadecimal ("0x1e00007"); desktops pass them in decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
  auto isDigit = [hex](char c) { return (c >= '0' && c <= '9') || (hex && std::isxdigit(static_cast<unsigned char>(c))); };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
  unsigned long v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
  // An X id has 32 bits: a larger number, cut to them on its way to the server, would name another window.
  if (ec != std::errc() || end != digits.data() + digits.size() || v == 0 || v > 0xFFFFFFFFul) return false;
  id = v;
  return true;
}

bool mouseJumpCloses(TPoint& mouseTp, int x, int y) {
  const bool unset = mouseTp.X <= 0 && mouseTp.Y <= 0;
  if (unset || (std::abs(x - mouseTp.X) <= 10 && std::abs(y - mouseTp.Y) <= 10)) {
    mouseTp = {x, y};
    return false;
  }
  return true;
}

TsaverSettings readSaverSettings(const std::string& locationsIni) {
  // Read as the main program and the map's labels read it.
  std::string bytes;
  if (platform::isFile(locationsIni) && !platform::readWholeFile(locationsIni, bytes)) bytes.clear();
  const TlocationsFile ini = readLocationsFile(bytes);
  TsaverSettings s{ini.readString("settings", "base directory", ""), paths().getpath(kSaverPathsGroup, "monitor")};
  if (s.monitor.empty()) s.monitor = ini.readString("settings", "monitor", "");
  return s;
}

std::unique_ptr<TliteDB> attachWords(TsunLite& renderer, const std::string& baseDir) {
  const std::string name = baseDir + "words.db";
  if (!fileThere(name)) return nullptr;
  auto db = TliteDB::createReadOnly();
  db->suppressErrorMessages = true;
  db->setfile(name);
  if (!db->valid()) return nullptr;
  TlocLite& loc = renderer.locations();
  loc.wordsDb = db.get();
  loc.isLatin = db->getColumnValue("languages", "latin", TwhereClause::equals("name", loc.language)) == "yes";
  return db;
}

// ---- the window ------------------------------------------------------------------------------------

LRESULT TsaverWindow::windowProc(TMsg& m) {
  switch (m.message) {
    case WM_MOUSEMOVE:
      if (quitOnMove && renderer) {
        // Unsigned halves, as the position arrives packed.
        const int x = static_cast<int>(static_cast<uint32_t>(m.lParam) & 0xFFFF);
        const int y = static_cast<int>((static_cast<uint32_t>(m.lParam) >> 16) & 0xFFFF);
        if (mouseJumpCloses(renderer->mouseTp, x, y)) {
          desktop().show(m.hwnd, false);
          desktop().destroyWindow(m.hwnd);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_CLOSE:
      desktop().destroyWindow(m.hwnd);
      return 0;
    case kSaverWmCommand:
      if (m.wParam == kSaverCloseCommand) desktop().destroyWindow(m.hwnd);
      return 0;
    case WM_DISPLAYCHANGE:
      if (monitor) {
        // The screen changed its size or its monitors: the window covers its monitor again.
        double magnify = 1;
        desktop().setBounds(m.hwnd, saverMonitorBox(*monitor, magnify));
        desktop().invalidate(m.hwnd);
      }
      return 0;
    case WM_TIMER:
      if (m.wParam == kSaverTimerId && hostWatch) {
        // The desktop's screen saver ends it by taking its window away.
        TSize size;
        if (!hostWatch->size(host, size)) {
          desktop().destroyWindow(m.hwnd);
          return 0;
        }
      }
      if (m.wParam == kSaverTimerId && renderer) {
        // Out of sight the map waits for the first tick it is seen again, and what only a
        // rebuild reads goes back to the system.
        if (desktop().backend().isOutOfSight(m.hwnd)) renderer->releaseMemory();
        else renderer->doRefreshImage();
        desktop().setTimer(m.hwnd, kSaverTimerId, msToNextSecond());
      }
      return 0;
    case WM_DESTROY:
      if (timer != 0) desktop().killTimer(m.hwnd, timer);
      timer = 0;
      hostWatch.reset();
      // The labels borrow the words database: the renderer goes first.
      renderer.reset();
      words.reset();
      handle = 0;
      desktop().postQuitMessage(0);
      return 0;
    default:
      return 0;
  }
}

void TsaverWindow::paintWindow(TDeviceContext& dc) {
  const TRect client = desktop().clientRect(handle);
  // The class background, black, only round the letterboxed map: the map covers the rest.
  const TRect map = renderer ? renderer->coveredBy(client) : TRect{};
  if (map.isEmpty()) {
    dc.fillRect(client, solidBrush(RGB(0, 0, 0)));
  } else {
    for (const TRect& bar : {Rect(client.Left, client.Top, client.Right, map.Top),
                             Rect(client.Left, map.Bottom, client.Right, client.Bottom),
                             Rect(client.Left, map.Top, map.Left, map.Bottom),
                             Rect(map.Right, map.Top, client.Right, map.Bottom)})
      if (!bar.isEmpty()) dc.fillRect(bar, solidBrush(RGB(0, 0, 0)));
  }
  if (!renderer) return;
  renderer->box = client;
  renderer->draw(dc, client);
  // Without map images the map is blank: the window says why and how to build them.
  const std::vector<std::string> lines = renderer->missingImagesText(exeFolder());
  if (lines.empty()) return;
  const TRect face = map.isEmpty() ? client : map;
  dc.fillRect(face, solidBrush(0x302020));
  const TmapFont font{"Calibri", 16, 0xFFFFFF};
  const int lh = mapText().textExtent(dc, font, "Ag").cy * 3 / 2;
  int y = (face.Top + face.Bottom) / 2 - lh * static_cast<int>(lines.size()) / 2;
  for (const std::string& l : lines) {
    mapText().textOut(dc, (face.Left + face.Right) / 2, y, kAlignCentre | kAlignTop, 0, font, l);
    y += lh;
  }
}

TRect saverMonitorBox(const std::string& monitor, double& magnify) {
  TmyMonitors monitors;
  const int index = std::max(monitors.findFromFullName(monitor), 0);
  // The monitor's own bounds: a small display is covered exactly, not by a minimum size.
  TRect box = monitors.box(index);
  if (index < monitors.count()) {
    box = monitors.item(index).box;
    magnify = monitors.item(index).scalefactor;
  }
  return box;
}

uint32_t msToNextSecond() {
  const double seconds = platform::Frac(platform::nowUTC() * 86400.0);
  // Just past the turn, so the tick never lands a hair before it.
  return static_cast<uint32_t>(std::clamp((1 - seconds) * 1000, 0.0, 1000.0)) + kSaverTickLateMs;
}

HWND CreateSaverWindow(TsaverWindow& w, const TRect& box, double magnify, const std::string& caption,
                       unsigned long host) {
  TprocScope proc(*os, "CreateSaverWindow");
  // The words reach the labels before the first map, which is so built once, by the first paint:
  // the window's back buffer keeps the map, built straight into it where it fits unscaled.
  w.renderer = std::make_unique<TsunLite>(os->basedir(), WithTimezones::No, std::max(box.width(), 1), magnify,
                                          [&w](TsunLite& r) {
                                            w.words = attachWords(r, os->basedir());
                                            r.windowKeepsMap = true;
                                            r.marksAfterFirstMap = true;
                                          });
  for (const std::string& l : w.renderer->missingImagesText(exeFolder())) {
    ::log("CreateSaverWindow: " + l);
    std::cerr << kSaverExeName << ": " << l << "\n";
  }
  TWindowDesc desc;
  desc.bounds = box;
  desc.style = WS_VISIBLE;  // borderless: no caption bar
  desc.className = kSaverClass;
  desc.title = caption;
  desc.proc = &w;
  desc.host = host;
  w.host = host;
  if (host != 0) w.hostWatch = std::make_unique<x11::TwindowWatch>();
  w.handle = desktop().createWindow(desc);
  if (w.handle == 0) return 0;
  const HWND h = w.handle;
  // One tick a second, just after the clock's second turns; each tick sets the next.
  w.timer = desktop().setTimer(h, kSaverTimerId, msToNextSecond());
  // A new minute changes the strip and the map only: the bars round them are not shown again.
  w.renderer->win = [&w, h] {
    const TRect map = w.renderer ? w.renderer->coveredBy(desktop().clientRect(h)) : TRect{};
    desktop().invalidate(h, map.isEmpty() ? nullptr : &map);
  };
  // In the desktop's screen saver's window the pointer is that program's to hide (its settings
  // show the saver in a corner of their own window).
  if (host == 0) {
    desktop().setCursor(h, Cursor::Hidden);
    desktop().backend().setCursor(Cursor::Hidden);
  }
  return h;
}

// ---- the program -----------------------------------------------------------------------------------

namespace {
volatile std::sig_atomic_t previewStopped = 0;

int runPreview(unsigned long host, const std::string& given) {
  // The host that started it ends it with a terminate signal (another saver chosen while its window
  // stays), a terminal with an interrupt: the window system's loop, which would take them, is not
  // run here.
  struct sigaction sa {};
  sa.sa_handler = [](int) { previewStopped = 1; };
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  x11::TembeddedView view;
  if (!view.open(host, kPreviewHostWaitMs)) {
    std::cerr << kSaverExeName << ": no preview window " << given << " is shown\n";
    return 1;
  }
  TrawBitmap24 picture;
  // Without a prepared picture the preview stays empty.
  if (!picture.loadfromFile(os->basedir() + "preview.bmp")) return 0;
  const TSize size = view.size();
  TrawBitmap24 shown;
  shown.setsize(size.cx, size.cy);
  picture.Draw(shown.dc(), Rect(0, 0, size.cx, size.cy));
  view.show(shown.bitmap());
  while (!previewStopped && view.serve(250)) {
  }
  return 0;
}
}  // namespace

int RunSaver(const std::string& exePath, const std::vector<std::string>& args) {
  // Before anything starts: a question about the arguments opens no window and writes no log.
  const TsaverArgs a = parseSaverArgs(exePath, args);
  if (a.mode == SaverMode::Help) {
    std::cout << saverUsage();
    return 0;
  }
  if (a.mode == SaverMode::Unknown) {
    std::cerr << kSaverExeName << ": the argument \"" << a.unknown << "\" is not one it takes\n" << saverUsage();
    return 2;
  }
  unsigned long host = 0;
  if (a.mode == SaverMode::Preview && a.host.empty()) {
    std::cerr << kSaverExeName << ": /p needs a window id\n" << saverUsage();
    return 2;
  }
  if (a.mode == SaverMode::Preview && !parseHostId(a.host, host)) {
    std::cerr << kSaverExeName << ": the preview window id \"" << a.host
              << "\" is not a window id (a number, decimal or hexadecimal with 0x)\n";
    return 2;
  }
  // The window the desktop's screen saver gives to draw in, where it gives one.
  std::string given = a.host;
  if (a.place == SaverPlace::SaversWindow) {
    const char* named = std::getenv(kSaversWindowVariable);
    given = named ? named : "";
  }
  if (a.place == SaverPlace::GivenWindow && given.empty()) {
    std::cerr << kSaverExeName << ": -window-id needs a window id\n" << saverUsage();
    return 2;
  }
  if (a.mode == SaverMode::Window && !given.empty() && !parseHostId(given, host)) {
    std::cerr << kSaverExeName << ": the window id \"" << given << "\"";
    if (a.place == SaverPlace::SaversWindow) std::cerr << " in " << kSaversWindowVariable;
    std::cerr << " is not a window id (a number, decimal or hexadecimal with 0x)\n";
    return 2;
  }
  const unsigned long shownIn = a.mode == SaverMode::Window ? host : 0;
  // One is running already: this start ends before its log replaces the running one's. The
  // desktop's screen saver runs one in each of its windows (a screen each, a preview) beside
  // the wall clock.
  if (a.mode != SaverMode::Preview && shownIn == 0 && x11::findWindowByClass(kSaverClass) != 0) return 0;
  // Frame-sized buffers always come straight from the system and go back to it when freed; a
  // moving threshold would put later ones on the heap, whose freed middle is never returned.
  mallopt(M_MMAP_THRESHOLD, kSaverMapThreshold);
  logname = kSaverLogName;  // before the services object, which names its log folder's files
  takeNoTypedText();  // no mode of this program takes text: keys only end it
  createOs();
  struct FreeOs {
    ~FreeOs() { freeOs(); }
  } freeAtEnd;
  {
    // An empty folder left by an earlier version.
    std::error_code ec;
    const std::string old = localAppDataFolder() + "Kestrova/version 8";
    if (std::filesystem::is_directory(old, ec) && std::filesystem::is_empty(old, ec))
      std::filesystem::remove(old, ec);
  }
  const std::string cfg = documentsFolder() + "Ombrant/Kestrova/version 8/";
  locationsFile = cfg + "locations.ini";
  os->setconfig(cfg);
  const TsaverSettings settings = readSaverSettings(locationsFile);
  if (!settings.baseDir.empty()) os->setBaseDir(settings.baseDir);

  if (a.mode == SaverMode::Preview) return runPreview(host, a.host);

  if (shownIn == 0 && x11::findWindowByClass(kSaverClass) != 0) return 0;  // one came up meanwhile
  TDesktop& d = desktop();
  if (headless()) {
    std::cerr << kSaverExeName << ": no display\n";
    return 1;
  }
  double magnify = 1;
  TRect box = saverMonitorBox(settings.monitor, magnify);
  if (shownIn != 0) {
    // The whole of the window it is given, as the whole monitor otherwise.
    TSize size;
    if (!x11::TwindowWatch().size(shownIn, size)) {
      std::cerr << kSaverExeName << ": there is no window " << given << " to show in\n";
      return 1;
    }
    box = Rect(0, 0, size.cx, size.cy);
  }
  static TsaverWindow w;  // the window's procedure outlives the window
  w.quitOnMove = a.quitOnMove;
  // A window it is given keeps its size; only a window of its own covers its monitor again.
  if (shownIn == 0) w.monitor = settings.monitor;
  if (CreateSaverWindow(w, box, magnify, "Kestrova", shownIn) == 0) {
    std::cerr << kSaverExeName << ": the window could not be made\n";
    return 1;
  }
  // The loop sleeps until input comes or the timer is due: idle, it wakes once a second.
  TMsg m;
  for (;;) {
    if (!d.peekMessage(m, true)) {
      d.idle(kSaverLongestSleepMs);
      continue;
    }
    if (m.message == WM_QUIT) break;
    bool handled = false;
    if (d.hook) d.hook(m, handled);
    if (!handled) d.dispatchMessage(m);
  }
  // A terminate signal ends the loop with the window still there: it goes the usual way.
  if (w.handle != 0 && d.isWindow(w.handle)) d.destroyWindow(w.handle);
  resetDesktop(std::make_unique<THeadlessBackend>());  // closes the display before the services go
  return 0;
}
