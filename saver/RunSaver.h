// The wall clock and screen saver: the day/night map full screen on the chosen monitor, refreshed
// once a minute, closed by a click, by a close request from another program (found by the
// window class "qysaver"), by command 199 and, run as a screen saver, by a sudden mouse move.
// A preview shows "preview.bmp" inside the host window whose id the command line gives. Run by
// the desktop's screen saver, the map fills the window it names instead, until that goes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/surface.h"
#include "platform/windows.h"
#include "platform/x11.h"

class TsunLite;
class TliteDB;

inline constexpr char kSaverClass[] = "qysaver";
inline constexpr char kSaverExeName[] = "Kestrova_Saver";
// WM_COMMAND's command that closes the window.
inline constexpr uintptr_t kSaverCloseCommand = 199;
inline constexpr uint32_t kSaverWmCommand = 0x0111;
// How long a preview waits for its host window to be shown.
inline constexpr uint32_t kPreviewHostWaitMs = 5000;
// The window's one timer; it ticks this long after each turn of the clock's second.
inline constexpr uintptr_t kSaverTimerId = 1;
inline constexpr uint32_t kSaverTickLateMs = 5;
// The longest the loop sleeps with nothing due (the timer is always due sooner).
inline constexpr uint32_t kSaverLongestSleepMs = 60000;
// Allocations from this size on are mapped from the system, never carved from the heap.
inline constexpr int kSaverMapThreshold = 256 * 1024;

// Help: asked for the usage; Unknown: an argument the saver does not take (the usage, status 2).
enum class SaverMode { Window, Preview, Help, Unknown };
// Where the window mode shows: on the chosen monitor; in the window the desktop's screen saver
// names in the variable below, else on the monitor; in the window the command line gives.
enum class SaverPlace { Screen, SaversWindow, GivenWindow };
inline constexpr char kSaversWindowVariable[] = "XSCREENSAVER_WINDOW";

struct TsaverArgs {
  SaverMode mode = SaverMode::Window;
  SaverPlace place = SaverPlace::Screen;
  bool quitOnMove = false;
  std::string host;     // the preview's host window id, or the window to show in, as given
  std::string unknown;  // the argument not understood
};

// The arguments the saver takes, in words for a terminal.
[[nodiscard]] std::string saverUsage();
// Reads the command line: the program's path and its arguments after it. The first argument is
// compared in upper case: "/S" (or none) and "/C" (there is no configuration) show the saver, "/A"
// too (with the host's window id after it), "WALL" the wall clock; "/P", "-P" or anything starting
// with "P" previews in the window whose id follows. As the desktop's screen saver starts a saver:
// "-ROOT" shows it in the desktop's screen saver's window (as none and "/S" do where the variable
// names one), "-WINDOW-ID" in the window whose id follows
// (also after or before "-ROOT", as its settings pass both for their preview).
[[nodiscard]] TsaverArgs parseSaverArgs(const std::string& exePath, const std::vector<std::string>& args);
// A preview host id: decimal digits, or hexadecimal ones after "0x"; not 0, within range.
[[nodiscard]] bool parseHostId(const std::string& text, unsigned long& id);
// A mouse move to (x, y) with the last position in mouseTp: true when it jumps more than 10 pixels
// along either axis; otherwise the position is kept as the new reference (the first move of all
// only records it).
[[nodiscard]] bool mouseJumpCloses(platform::TPoint& mouseTp, int x, int y);

struct TsaverSettings {
  std::string baseDir;  // empty: the program's folder
  std::string monitor;  // the stored monitor name; empty: the first monitor
};
// The base directory from "locations.ini"; the monitor the settings page chose for the wall clock
// and screen saver ("paths.ini", group "kestrova"), else the one "locations.ini" names.
[[nodiscard]] TsaverSettings readSaverSettings(const std::string& locationsIni);
inline constexpr char kSaverPathsGroup[] = "kestrova";

// The words database of the base directory for the map's labels, opened read only; its Latin flag
// for the labels' language. nullptr when the file is missing.
std::unique_ptr<TliteDB> attachWords(TsunLite& renderer, const std::string& baseDir);

// The box (screen pixels) and magnification of the stored monitor, the first where it is not found.
[[nodiscard]] platform::TRect saverMonitorBox(const std::string& monitor, double& magnify);

// Milliseconds from now until just after the clock's next whole second.
[[nodiscard]] uint32_t msToNextSecond();

// The window's messages and painting.
class TsaverWindow : public platform::TWindowProc {
 public:
  platform::LRESULT windowProc(platform::TMsg&) override;
  void paintWindow(platform::TDeviceContext&) override;

  platform::HWND handle = 0;
  bool quitOnMove = false;
  // The stored monitor the window covers, followed when the screen changes; none for a window
  // placed otherwise.
  std::optional<std::string> monitor;
  std::unique_ptr<TsunLite> renderer;
  std::unique_ptr<TliteDB> words;
  uintptr_t timer = 0;
  unsigned long host = 0;  // the other program's window it is shown in; 0: none
  std::unique_ptr<platform::x11::TwindowWatch> hostWatch;  // asked after by the timer
};

// Makes the renderer (the words attached before its first map), the borderless window over `box`
// (screen pixels; the host's pixels inside another program's window `host`) and the window's
// timer, which ticks once a second just after the second turns and ends the window when its host
// has gone; the map's width is the box's, its magnification `magnify`. The window is shown.
platform::HWND CreateSaverWindow(TsaverWindow& w, const platform::TRect& box, double magnify,
                                 const std::string& caption, unsigned long host = 0);

// The whole program; answers its exit status.
int RunSaver(const std::string& exePath, const std::vector<std::string>& args);
