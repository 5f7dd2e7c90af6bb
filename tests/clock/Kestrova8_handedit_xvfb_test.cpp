// The running world clock and a hand edit of "locations.ini" made while it runs, on a bare server
// and under a window manager: a place and a note appended while the map is shown are on the page
// and in the file once Settings opens (the page says the file changed); leaving Settings keeps
// them; an edit made while Settings is open is kept beside the file, the message naming it, when
// the page changed something too, on leaving and on "Launch wall clock" alike. The file is read one
// way by the start, the map and Settings: a last line an editor left without its end, lone carriage
// returns, a place that cannot be read, the monitor the program finds for itself and the display's
// death are each met as the issue's steps meet them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "astro/r_SunLoc_file.h"
#include "clock/Kestrova8main.h"
#include "core/r_LiteIni.h"
#include "platform/folders.h"
#include "platform/x11.h"
#include "tests/clock/datafolder.h"
#include "tests/astro/locations_reading.h"
#include "tests/clock/programs.h"
#include "tests/support/ini_reference.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_screens.h"

namespace {
namespace fs = std::filesystem;
using clocktest::waitFor;
using testenv::Shot;

std::string output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}
void xdotool(const std::string& display, const std::string& args) {
  testenv::run(display, "xdotool " + args + " >/dev/null 2>&1");
}
void clickAt(const std::string& display, int x, int y, int button = 1) {
  xdotool(display, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

// The program's windows that are not its main window (a message over it): their screen boxes.
struct Tbox {
  int x = 0, y = 0, w = 0, h = 0;
};
std::vector<Tbox> messages(const std::string& display, int screenWidth) {
  std::vector<Tbox> out;
  const std::string tree = output("xwininfo -display " + display + " -root -tree 2>/dev/null");
  static const std::regex line(R"(\("Kestrova8" "Kestrova8"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
    const Tbox b{std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[1]), std::stoi((*it)[2])};
    if (b.w < screenWidth && b.w > 40 && b.h > 20) out.push_back(b);
  }
  return out;
}

// The program's main window (as wide as the screen), 0 while there is none.
unsigned long mainWindow(const std::string& display, int screenWidth) {
  const std::string tree = output("xwininfo -display " + display + " -root -tree 2>/dev/null");
  static const std::regex line(R"((0x[0-9a-f]+) [^\n]*\("Kestrova8" "Kestrova8"\)\s+(\d+)x\d+)");
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it)
    if (std::stoi((*it)[2]) >= screenWidth) return std::stoul((*it)[1], nullptr, 16);
  return 0;
}

// The caption bar's tab that is selected (0 to 4), -1 while there are not five.
int selectedTab(const Shot& s, std::vector<std::pair<int, int>>& tabs) {
  auto near = [](uint32_t c, int r, int g, int b) {
    return std::abs(testenv::red(c) - r) <= 6 && std::abs(testenv::green(c) - g) <= 6 && std::abs(testenv::blue(c) - b) <= 6;
  };
  tabs.clear();
  int start = -1, selected = -1;
  bool sel = false;
  for (int x = 0; x <= s.width; ++x) {
    const uint32_t c = x < s.width ? s.at(x, 10) : 0;
    const bool plain = x < s.width && near(c, 0x3C, 0x50, 0x80), chosen = x < s.width && near(c, 0x78, 0x8C, 0xA4);
    if ((plain || chosen) && start < 0) start = x, sel = chosen;
    if (!plain && !chosen && start >= 0) {
      if (x - start > 20) {
        if (sel) selected = int(tabs.size());
        tabs.emplace_back(start, x);
      }
      start = -1;
    }
  }
  return tabs.size() == 5 ? selected : -1;
}

// Other versions of the file kept beside it.
std::vector<std::string> keptBeside(const std::string& cfg) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(cfg))
    if (e.path().filename().string().starts_with("locations (")) out.push_back(e.path().string());
  return out;
}

class HandEditOnXvfb : public ::testing::TestWithParam<bool> {};

TEST_P(HandEditOnXvfb, AnEditWhileTheClockRunsIsShownAndNeverWrittenOverUnseen) {
  const bool managed = GetParam();
  if (!testenv::have("Xvfb") || !testenv::have("xdotool") || !testenv::have("xwininfo"))
    GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
  if (managed && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing";
  const std::string program = clocktest::programPath("Kestrova8");
  ASSERT_TRUE(fs::exists(program)) << program;
  testenv::TscreenWithManager screen(managed, "1280x800x24");
  const std::string display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  if (managed) {
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
  }

  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  const std::string file = cfg + "locations.ini";
  testenv::writeFile(file.substr(testenv::tempDir().size()),
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n" +
                         std::string(clocktest::shippedLocations()).substr(12));
  const std::string errFile = testenv::tempDir() + "handedit-stderr.txt";
  pid_t pid = clocktest::spawn({program}, errFile, display);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  auto why = [&] { return "; stderr: " + testenv::readFile(errFile) + "; log: " + testenv::readFile(cfg + "log.txt"); };

  Shot shot;
  std::vector<std::pair<int, int>> tabs;
  auto grab = [&] { return shot = testenv::grabScreen(display, "handedit.xwd"); };
  ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 0; }, 45000)) << "no window with the map" << why();
  // Turns to a tab by a click on it, and waits until it is the selected one.
  auto turnTo = [&](int tab) {
    clickAt(display, (tabs[size_t(tab)].first + tabs[size_t(tab)].second) / 2, 10);
    return waitFor([&] { return selectedTab(grab(), tabs) == tab && messages(display, 1280).empty(); }, 20000) ||
           selectedTab(shot, tabs) == tab;
  };
  // Waits for a message over the main window, and answers it with a right click.
  auto answerMessage = [&] {
    std::vector<Tbox> boxes;
    if (!waitFor([&] { return !(boxes = messages(display, 1280)).empty(); }, 20000)) return false;
    clickAt(display, boxes[0].x + boxes[0].w / 2, boxes[0].y + boxes[0].h / 2, 3);
    return waitFor([&] { return messages(display, 1280).empty(); }, 20000);
  };
  auto append = [&](const std::string& text) {
    const std::string now = testenv::readFile(file) + text;
    testenv::writeFile(file.substr(testenv::tempDir().size()), now);
    return now;
  };
  // The name field of the editors: the page starts below the caption bar.
  auto rename = [&](const std::string& name) {
    const int top = clocktest::settledPageTop(display, "handedit-page.xwd", shot, 20000);
    if (top < 0) return false;
    clickAt(display, 420, top + 50);
    xdotool(display, "key ctrl+a");
    xdotool(display, "type --delay 20 '" + name + "'");
    return true;
  };

  // A place and a note appended while the map is shown: Settings shows them and says so, and the
  // file keeps them through its leave.
  append("# Oma's cabin, added by hand while the clock runs\r\n[location 13]\r\nname=Oma's H\xC3\xBCtte\r\nlat=61.2\r\n"
         "long=-149.9\r\nwindows name=Alaskan Standard Time\r\n");
  clickAt(display, (tabs[4].first + tabs[4].second) / 2, 10);
  ASSERT_TRUE(answerMessage()) << "no message that the file changed" << why();
  EXPECT_NE(testenv::readFile(cfg + "log.txt").find("changed by another program"), std::string::npos) << why();
  ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 4; }, 20000));
  ASSERT_TRUE(turnTo(0)) << why();
  for (const char* kept : {"# Oma's cabin, added by hand while the clock runs\r\n", "name=Oma's H\xC3\xBCtte\r\n", "name=Oslo",
                           "name=Anchorage"})
    EXPECT_NE(testenv::readFile(file).find(kept), std::string::npos) << kept << " lost: " << testenv::readFile(file) << why();
  EXPECT_TRUE(keptBeside(cfg).empty());

  // An edit made while Settings is open, and a rename on the page: the page's version goes into the
  // file, the other is kept beside it and the message names it; the same for "Launch wall clock".
  for (const bool launch : {false, true}) {
    SCOPED_TRACE(launch ? "launch" : "leave");
    ASSERT_TRUE(turnTo(4)) << why();
    const std::string place = launch ? "Hut three" : "Hut two";
    // Typed before or after the file changes under the page, the rename is the page's own.
    ASSERT_TRUE(rename(launch ? "Tromso" : "Bergen"));
    const std::string edited = append("[location 20]\r\nname=" + place + "\r\nlat=1\r\nlong=2\r\n");
    const size_t had = keptBeside(cfg).size();
    if (launch) clickAt(display, 30, clocktest::settledPageTop(display, "handedit-page.xwd", shot, 20000) + 502);
    else clickAt(display, (tabs[0].first + tabs[0].second) / 2, 10);
    ASSERT_TRUE(answerMessage()) << "no message naming the kept version" << why();
    const std::vector<std::string> kept = keptBeside(cfg);
    ASSERT_EQ(kept.size(), had + 1);
    bool found = false;
    for (const std::string& k : kept) found = found || testenv::readFile(k) == edited;
    EXPECT_TRUE(found) << "the other version is not kept whole";
    const std::string now = testenv::readFile(file);
    EXPECT_NE(now.find(launch ? "name=Tromso" : "name=Bergen"), std::string::npos) << now;
    EXPECT_NE(now.find("name=Oma's H\xC3\xBCtte"), std::string::npos) << now;
    EXPECT_EQ(now.find("name=" + place), std::string::npos) << now;
    if (launch) {
      // The wall clock starts once the message is answered; a click ends it.
      const auto clocks = [&] {
        return output("DISPLAY=" + display + " xdotool search --onlyvisible --class qysaver 2>/dev/null");
      };
      if (waitFor([&] { return !clocks().empty(); }, 30000))
        waitFor([&] {
          clickAt(display, 5, 795);
          return clocks().empty();
        }, 30000);
    } else {
      ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 0; }, 20000));
    }
  }
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program lives on" << why();

  // Closed with Settings open, a rename on the page and an edit by hand since it opened: the close
  // keeps the other version beside the file and says so before the program ends.
  ASSERT_TRUE(turnTo(4)) << why();
  ASSERT_TRUE(rename("Narvik"));
  const std::string edited = append("[location 21]\r\nname=Hut four\r\nlat=1\r\nlong=2\r\n");
  const size_t had = keptBeside(cfg).size();
  // Closed as a window manager or the desktop's close button asks (no key: a key's release or
  // repeat may answer the message).
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(platform::x11::closeWindow(mainWindow(display, 1280))) << why();
  const bool told = answerMessage();
  int status = 0;
  double cpu = 0;
  EXPECT_TRUE(clocktest::waitEnd(pid, 30000, status, cpu)) << "the close did not end the program" << why();
  pid = 0;
  EXPECT_TRUE(told) << "no message naming the kept version at the close" << why();
  const std::vector<std::string> kept = keptBeside(cfg);
  ASSERT_EQ(kept.size(), had + 1);
  bool found = false;
  for (const std::string& k : kept) found = found || testenv::readFile(k) == edited;
  EXPECT_TRUE(found) << "the other version is not kept whole";
  EXPECT_NE(testenv::readFile(file).find("name=Narvik"), std::string::npos) << testenv::readFile(file);
}

// One run of the world clock on the test's display, and what a person does with it: turns to a tab,
// answers a message, clicks a place on the map, renames the place Settings shows, appends to the
// file, closes the window.
class TclockRun {
 public:
  TclockRun(const std::string& display, const std::string& cfg, const std::string& tag)
      : fdisplay(display), fcfg(cfg), ftag(tag), ferr(testenv::tempDir() + "run-" + tag + "-stderr.txt") {}
  ~TclockRun() {
    if (fpid > 0) {
      kill(fpid, SIGKILL);
      waitpid(fpid, nullptr, 0);
    }
  }
  TclockRun(const TclockRun&) = delete;
  TclockRun& operator=(const TclockRun&) = delete;

  std::string file() const { return fcfg + "locations.ini"; }
  std::string why() {
    const int selected = selectedTab(grab(), ftabs);
    return "; tab " + std::to_string(selected) + " of " + std::to_string(ftabs.size()) + " on a screen " +
           std::to_string(width()) + " wide, " + std::to_string(messages(fdisplay, width()).size()) +
           " message(s); stderr: " + testenv::readFile(ferr) + "; log: " + testenv::readFile(fcfg + "log.txt");
  }
  const Shot& grab() { return fshot = testenv::grabScreen(fdisplay, ftag + ".xwd"); }
  int width() const { return fshot.width; }
  // Started, its map shown.
  bool start() {
    fpid = clocktest::spawn({clocktest::programPath("Kestrova8")}, ferr, fdisplay);
    return fpid > 0 && waitFor([&] { return selectedTab(grab(), ftabs) == 0; }, 45000);
  }
  // A click on a tab, whatever comes of it.
  void clickTab(int tab) { clickAt(fdisplay, (ftabs[size_t(tab)].first + ftabs[size_t(tab)].second) / 2, 10); }
  // Waits until the tab is the selected one, on the screen as it now is.
  bool shows(int tab) { return waitFor([&] { return selectedTab(grab(), ftabs) == tab; }, 20000); }
  // Turns to a tab by a click on it, clicked again where a new layout after a screen change took
  // the click before the tab stood where it shows. A window the manager left inactive after a
  // screen change draws its tabs grey: a click on its empty caption, as a user's, activates it.
  bool turnTo(int tab) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!waitFor([&] { return selectedTab(grab(), ftabs) >= 0; }, 15000)) {
        clickAt(fdisplay, width() * 3 / 4, 10);
        continue;
      }
      clickAt(fdisplay, (ftabs[size_t(tab)].first + ftabs[size_t(tab)].second) / 2, 10);
      if (waitFor([&] { return selectedTab(grab(), ftabs) == tab && messages(fdisplay, width()).empty(); }, 10000)) return true;
    }
    return selectedTab(fshot, ftabs) == tab;
  }
  // Waits for a message over the main window, reads its words from the log and answers it.
  bool answerMessage() {
    std::vector<Tbox> boxes;
    if (!waitFor([&] { return !(boxes = messages(fdisplay, width())).empty(); }, 20000)) return false;
    clickAt(fdisplay, boxes[0].x + boxes[0].w / 2, boxes[0].y + boxes[0].h / 2, 3);
    return waitFor([&] { return messages(fdisplay, width()).empty(); }, 20000);
  }
  // No message comes within a while (the program has had its say by then).
  bool noMessage() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return messages(fdisplay, width()).empty();
  }
  // A click on a place's anchor on the map (a 2:1 box as wide as the screen, standing on the black
  // below it; centred on longitude 0), once its label's yellow pointer is drawn there: the labels
  // come a paint after the first map, and a click before them opens the time query.
  bool clickPlace(double lat, double lng) {
    int x = 0, y = 0;
    auto pointerDrawn = [&] {
      grab();
      int bottom = -1;
      for (int row = fshot.height - 1; row > 30 && bottom < 0; --row)
        if (fshot.at(fshot.width / 2, row) != 0 || fshot.at(fshot.width / 3, row) != 0) bottom = row;
      const int W = fshot.width, top = bottom - W / 2 + 1;
      x = int(std::lround((lng + 180) / 360 * W));
      y = top + int(std::lround((90 - lat) / 180 * (W / 2)));
      for (int dy = -1; dy <= 6; ++dy)
        for (int dx = -1; dx <= 6; ++dx) {
          const uint32_t c = fshot.at(std::clamp(x + dx, 0, W - 1), std::clamp(y + dy, 0, fshot.height - 1));
          if (testenv::red(c) > 150 && testenv::green(c) > 150 && testenv::blue(c) < 120) return true;
        }
      return false;
    };
    if (!waitFor(pointerDrawn, 20000)) return false;
    // Over it first: the pointer's move finds the label under it.
    xdotool(fdisplay, "mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clickAt(fdisplay, x, y);
    return true;
  }
  // Drags the map a quarter of its width to the right.
  void dragMap() {
    const int W = fshot.width, y = fshot.height / 2;
    xdotool(fdisplay, "mousemove " + std::to_string(W / 4) + " " + std::to_string(y) + " mousedown 1");
    for (int step = 1; step <= 5; ++step) xdotool(fdisplay, "mousemove " + std::to_string(W / 4 + step * W / 20) + " " + std::to_string(y));
    xdotool(fdisplay, "mouseup 1");
  }
  // Types a new name into the name field of the place Settings shows.
  bool rename(const std::string& name) {
    const int top = clocktest::settledPageTop(fdisplay, (ftag + "-page.xwd").c_str(), fshot, 20000);
    if (top < 0) return false;
    clickAt(fdisplay, 420, top + 50);
    xdotool(fdisplay, "key ctrl+a");
    xdotool(fdisplay, "type --delay 20 '" + name + "'");
    return true;
  }
  std::string append(const std::string& text) const {
    const std::string now = testenv::readFile(file()) + text;
    testenv::writeFile(file().substr(testenv::tempDir().size()), now);
    return now;
  }
  // Closed as a window manager or the desktop's close button asks; answers what it says on the way.
  bool close() {
    setenv("DISPLAY", fdisplay.c_str(), 1);
    if (!platform::x11::closeWindow(mainWindow(fdisplay, width()))) return false;
    return waitEnded(30000);
  }
  bool waitEnded(int ms) {
    int status = 0;
    double cpu = 0;
    if (!clocktest::waitEnd(fpid, ms, status, cpu)) return false;
    fpid = 0;
    return true;
  }
  bool alive() const { return fpid > 0 && waitpid(fpid, nullptr, WNOHANG) == 0; }

 private:
  std::string fdisplay, fcfg, ftag, ferr;
  pid_t fpid = 0;
  Shot fshot;
  std::vector<std::pair<int, int>> ftabs;
};

// The configuration folder of the test's HOME with a fresh "locations.ini" of a data folder whose
// map is of its full size (a click on a label's anchor finds it): Oslo, Anchorage and Paris, the
// monitor unnamed as the shipped file has it; no other version beside it.
std::string freshLocations(const std::string& lineEnd = "\r\n") {
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::remove_all(cfg);
  fs::create_directories(cfg);
  std::string text = "[settings]\nbase directory=" + clocktest::fullSizeDataFolder() + "\nhome=Oslo\nmonitor=\n\n" +
                     "[location 1]\nname=Oslo\nlat=59.9\nlong=10.75\nwindows name=W. Europe Standard Time\n\n"
                     "[location 2]\nname=Anchorage\nlat=61.2\nlong=-149.9\nwindows name=Alaskan Standard Time\n\n"
                     "[location 3]\nname=Paris\nlat=48.85\nlong=2.35\nwindows name=Romance Standard Time\n\n";
  std::string out;
  for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
  testenv::writeFile((cfg + "locations.ini").substr(testenv::tempDir().size()), out);
  return cfg;
}
bool haveTools(bool managed, std::string& why) {
  for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xrandr"})
    if (!testenv::have(tool)) why = std::string(tool) + " is missing";
  if (managed && !testenv::have("openbox")) why = "openbox is missing";
  return why.empty();
}

// Items of one reading with the real program. A place an editor appended without a last line end
// is taken by the running program and by its next start (no ".bad", on the map: a click on it makes
// it the home); one whose latitude is a typo is said and kept, with its note, through a change on
// Settings; the monitor the program finds on a first visit to Settings, and on the first after the
// screen changed size, is no change of the user's: a place appended while Settings is open stays.
TEST_P(HandEditOnXvfb, TheStartTheMapAndSettingsReadTheFileOneWay) {
  const bool managed = GetParam();
  std::string missing;
  if (!haveTools(managed, missing)) GTEST_SKIP() << missing;
  testenv::TscreenWithManager screen(managed, "1280x800x24");
  const std::string display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  if (managed) {
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
  }
  testenv::run(display, "xrandr --newmode 1024x768 0 1024 0 0 0 768 0 0 0");
  testenv::run(display, "xrandr --addmode screen 1024x768");
  testenv::run(display, "xrandr --newmode 1280x800 0 1280 0 0 0 800 0 0 0");
  testenv::run(display, "xrandr --addmode screen 1280x800");
  const std::string cfg = freshLocations();
  const std::string bergen =
      "\r\n[location 13]\r\nname=Bergen\r\nlat=60.39\r\nlong=5.32\r\nwindows name=W. Europe Standard Time";
  {
    TclockRun clock(display, cfg, "first");
    ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
    // Item 3: each first visit to Settings finds the monitor for itself (the file names none, then
    // the screen has changed size); a place appended while the page is open stays, unsaid.
    for (const bool screenChanged : {false, true}) {
      SCOPED_TRACE(screenChanged ? "the first visit after the screen changed size" : "a first visit");
      if (screenChanged) {
        ASSERT_EQ(testenv::run(display, "xrandr --output screen --mode 1024x768 --fb 1024x768"), 0);
        ASSERT_TRUE(waitFor([&] { return clock.grab().width == 1024 && clock.shows(0); }, 30000)) << clock.why();
      }
      const std::string monitorWas = readLocationsFile(testenv::readFile(clock.file())).readString("settings", "monitor", "");
      ASSERT_TRUE(clock.turnTo(4)) << clock.why();
      ASSERT_TRUE(clock.noMessage()) << clock.why();
      const std::string found = readLocationsFile(testenv::readFile(clock.file())).readString("settings", "monitor", "");
      EXPECT_NE(found, monitorWas) << "the page found no monitor for itself";
      const std::string place = screenChanged ? "Qaqortoq" : "Nuuk";
      const std::string edited = clock.append("# " + place + ", by hand\r\n[location " + (screenChanged ? "5" : "4") +
                                              "]\r\nname=" + place + "\r\nlat=64.18\r\nlong=-51.72\r\n\r\n");
      ASSERT_TRUE(clock.turnTo(0)) << clock.why();
      EXPECT_TRUE(clock.noMessage()) << "the page's own monitor was called the user's change" << clock.why();
      EXPECT_EQ(testenv::readFile(clock.file()), edited);
      EXPECT_TRUE(keptBeside(cfg).empty());
    }
    ASSERT_EQ(testenv::run(display, "xrandr --output screen --mode 1280x800 --fb 1280x800"), 0);
    ASSERT_TRUE(waitFor([&] { return clock.grab().width == 1280 && clock.shows(0); }, 30000)) << clock.why();
    // Item 1: Bergen appended as an editor leaves a typed last line, without its end. Settings shows
    // it and says the file changed; leaving writes nothing; the close writes nothing either.
    ASSERT_TRUE(clock.turnTo(4)) << clock.why();
    ASSERT_TRUE(clock.turnTo(0)) << clock.why();
    const std::string appended = clock.append(bergen);
    clock.clickTab(4);
    ASSERT_TRUE(clock.answerMessage()) << "no message that the file changed" << clock.why();
    ASSERT_TRUE(clock.shows(4)) << clock.why();
    ASSERT_TRUE(clock.turnTo(0)) << clock.why();
    EXPECT_EQ(testenv::readFile(clock.file()), appended);
    // Then a group header typed last, without its end: no place, and no cut either.
    const std::string header = clock.append("\r\n[location 14]");
    clock.clickTab(4);
    ASSERT_TRUE(clock.answerMessage()) << "no message that the file changed" << clock.why();
    EXPECT_EQ(testenv::readFile(cfg + "log.txt").find("cannot be read as it stands"), std::string::npos);
    ASSERT_TRUE(clock.shows(4)) << clock.why();
    ASSERT_TRUE(clock.turnTo(0)) << clock.why();
    ASSERT_TRUE(clock.close()) << "the close did not end the program" << clock.why();
    EXPECT_EQ(testenv::readFile(clock.file()), header);
  }
  {
    TclockRun clock(display, cfg, "second");
    ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
    EXPECT_TRUE(clock.noMessage()) << "the start called the file damaged" << clock.why();
    EXPECT_FALSE(fs::exists(cfg + "locations.ini.bad"));
    EXPECT_NE(testenv::readFile(clock.file()).find(bergen + "\r\n[location 14]"), std::string::npos);
    // On the map: a click on its anchor makes Bergen the home.
    ASSERT_TRUE(clock.clickPlace(60.39, 5.32)) << clock.why();
    // Item 2: a place whose latitude is a typo, with its note: Settings says so; a change made there
    // keeps its lines and note in the file.
    const std::string typo = "\r\n# Bergen, added by hand\r\n[location 2]\r\nname=Bergen\r\nlat=95.3\r\nlong=5.3\r\n";
    clock.append(typo);
    clock.clickTab(4);
    ASSERT_TRUE(clock.answerMessage()) << "no message of the place that cannot be read" << clock.why();
    const std::string log = testenv::readFile(cfg + "log.txt");
    EXPECT_NE(log.find("\"95.3\" is not a latitude (-90 to 90). That place is left out of the map and kept in the file"),
              std::string::npos)
        << log;
    ASSERT_TRUE(clock.shows(4)) << clock.why();
    ASSERT_TRUE(clock.rename("Bergen by the sea"));
    ASSERT_TRUE(clock.turnTo(0)) << clock.why();
    const std::string now = testenv::readFile(clock.file());
    EXPECT_NE(now.find(typo.substr(2)), std::string::npos) << now;
    // Bergen made the home on the map is the place Settings showed and renamed.
    EXPECT_NE(now.find("name=Bergen by the sea\r\nlat=60.39"), std::string::npos) << now;
    EXPECT_NE(now.find("home=Bergen by the sea"), std::string::npos) << now;
    EXPECT_NE(now.find("name=Oslo\r\n"), std::string::npos) << now;
    EXPECT_EQ(locreading::programReading(clock.file()), inireference::configparserReading(clock.file()));
    EXPECT_TRUE(clock.alive()) << clock.why();
    ASSERT_TRUE(clock.close()) << clock.why();
  }
}

// Item 4 with the real program: a home chosen on the map (a click on Paris's anchor) and a place
// appended by hand, then the X server ended: the file holds the home and the hand edit, nothing is
// kept beside. With an edit on Settings and a hand edit made while it is open, the display's end
// keeps the other version beside, and the next start says where.
TEST_P(HandEditOnXvfb, TheDisplaysEndTakesTheHandEditInAndANextStartNamesAVersionKeptBeside) {
  const bool managed = GetParam();
  std::string missing;
  if (!haveTools(managed, missing)) GTEST_SKIP() << missing;
  const std::string cfg = freshLocations();
  {
    testenv::TscreenWithManager screen(managed, "1280x800x24");
    const std::string display = screen.server().display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    TclockRun clock(display, cfg, "lost-map");
    ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
    ASSERT_TRUE(clock.clickPlace(48.85, 2.35)) << clock.why();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clock.append("# Lima, by hand\r\n[location 9]\r\nname=Lima\r\nlat=-12.05\r\nlong=-77.04\r\n");
    screen.server().killAbruptly();
    ASSERT_TRUE(clock.waitEnded(20000)) << "still running 20 s after the server went" << clock.why();
  }
  std::string now = testenv::readFile(cfg + "locations.ini");
  EXPECT_NE(now.find("home=Paris"), std::string::npos) << now << testenv::readFile(cfg + "log.txt");
  // Numbered by its place in the list, its note with it.
  EXPECT_NE(now.find("# Lima, by hand\r\n[location 4]\r\nname=Lima\r\n"), std::string::npos) << now;
  EXPECT_TRUE(keptBeside(cfg).empty());
  std::string edited;
  {
    testenv::TscreenWithManager screen(managed, "1280x800x24");
    const std::string display = screen.server().display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    TclockRun clock(display, cfg, "lost-settings");
    ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
    ASSERT_TRUE(clock.noMessage()) << clock.why();
    ASSERT_TRUE(clock.turnTo(4)) << clock.why();
    ASSERT_TRUE(clock.rename("Paris by the Seine"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    edited = clock.append("[location 10]\r\nname=Quito\r\nlat=-0.18\r\nlong=-78.47\r\n");
    screen.server().killAbruptly();
    ASSERT_TRUE(clock.waitEnded(20000)) << "still running 20 s after the server went" << clock.why();
  }
  const std::vector<std::string> kept = keptBeside(cfg);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(testenv::readFile(kept[0]), edited);
  EXPECT_NE(testenv::readFile(cfg + "locations.ini").find("name=Paris by the Seine"), std::string::npos);
  {
    testenv::TscreenWithManager screen(managed, "1280x800x24");
    const std::string display = screen.server().display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    TclockRun clock(display, cfg, "after");
    ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
    ASSERT_TRUE(clock.answerMessage()) << "the start did not say where the version is kept" << clock.why();
    EXPECT_NE(testenv::readFile(cfg + "log.txt").find("kept as \"" + kept[0] + "\""), std::string::npos) << clock.why();
    ASSERT_TRUE(clock.close()) << clock.why();
  }
}

// Item 5 with the real program: a file of lone carriage returns (as old Mac editors write) is read
// by the map and by Settings alike; the map's centre sets its own line alone, the settings group
// once; a change on Settings writes its line, every other byte as it stood, the last one too, and
// configparser reads the file as the program does.
TEST_P(HandEditOnXvfb, AFileOfLoneCarriageReturnsThroughTheMapSettingsAndSaves) {
  const bool managed = GetParam();
  std::string missing;
  if (!haveTools(managed, missing)) GTEST_SKIP() << missing;
  testenv::TscreenWithManager screen(managed, "1280x800x24");
  const std::string display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  if (managed) {
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
  }
  const std::string cfg = freshLocations("\r");
  const std::string shipped = testenv::readFile(cfg + "locations.ini");
  TclockRun clock(display, cfg, "mac");
  ASSERT_TRUE(clock.start()) << "no window with the map" << clock.why();
  ASSERT_TRUE(clock.noMessage()) << clock.why();
  // A first visit to Settings writes the monitor it finds, that line alone.
  ASSERT_TRUE(clock.turnTo(4)) << clock.why();
  ASSERT_TRUE(clock.noMessage()) << clock.why();
  ASSERT_TRUE(clock.turnTo(0)) << clock.why();
  const std::string original = testenv::readFile(cfg + "locations.ini");
  const std::string monitor = readLocationsFile(original).readString("settings", "monitor", "");
  EXPECT_FALSE(monitor.empty());
  EXPECT_EQ(original, withIniValue(shipped, "settings", "monitor", monitor));
  // The map's centre, written when the map is shown again: that line alone.
  clock.dragMap();
  ASSERT_TRUE(clock.turnTo(1)) << clock.why();
  ASSERT_TRUE(clock.turnTo(0)) << clock.why();
  ASSERT_TRUE(waitFor([&] { return testenv::readFile(clock.file()) != original; }, 20000)) << clock.why();
  const std::string centred = testenv::readFile(clock.file());
  const std::string centre = readLocationsFile(centred).readString("settings", "centre long", "");
  EXPECT_FALSE(centre.empty());
  EXPECT_EQ(centred, withIniValue(original, "settings", "centre long", centre)) << centred;
  EXPECT_EQ(centred.find("[settings]"), centred.rfind("[settings]")) << centred;
  EXPECT_EQ(centred.find('\n'), std::string::npos) << centred;
  // Settings shows the file's places (no message: the centre is the program's own); a rename there.
  ASSERT_TRUE(clock.turnTo(4)) << clock.why();
  ASSERT_TRUE(clock.noMessage()) << clock.why();
  ASSERT_TRUE(clock.rename("Oslo by the fjord"));
  ASSERT_TRUE(clock.turnTo(0)) << clock.why();
  std::string expected = centred;
  expected.replace(expected.find("name=Oslo\r"), 10, "name=Oslo by the fjord\r");
  expected.replace(expected.find("home=Oslo\r"), 10, "home=Oslo by the fjord\r");
  EXPECT_EQ(testenv::readFile(clock.file()), expected);
  EXPECT_EQ(locreading::programReading(clock.file()), inireference::configparserReading(clock.file()));
  ASSERT_TRUE(clock.close()) << clock.why();
  EXPECT_EQ(testenv::readFile(clock.file()), expected);
}

INSTANTIATE_TEST_SUITE_P(, HandEditOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
