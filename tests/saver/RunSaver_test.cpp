// The saver's rules in memory (command line, mouse jumps, host ids, words for the labels), then
// the program itself under our own Xvfb with a tiny data folder: the map on screen, closing by
// click, mouse jump, close request and command, a refused second start, and the preview.
#include <fcntl.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "astro/r_sunLite.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "core/r_date.h"
#include "core/r_paths.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/x11.h"
#include "saver/RunSaver.h"
#include "storage/r_sqlite.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {
using namespace platform;
using Clock = std::chrono::steady_clock;

// ---- rules ----------------------------------------------------------------------------------------

TEST(SaverRules, CommandLine) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    SaverMode mode;
    bool quitOnMove;
    const char* host;
    SaverPlace place = SaverPlace::Screen;
  } cases[] = {
      // Where the desktop's screen saver names a window (XSCREENSAVER_WINDOW), none and /s show there.
      {"/opt/k/Kestrova_Saver", {}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"/s"}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"/c"}, SaverMode::Window, true, ""},
      {"/opt/k/Kestrova_Saver", {"wall"}, SaverMode::Window, false, ""},
      {"/opt/k/Kestrova_Saver", {"WaLL"}, SaverMode::Window, false, ""},
      {"/opt/k/Kestrova_SaveR", {}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/kestrova.exe", {}, SaverMode::Window, false, "", SaverPlace::SaversWindow},
      // As XScreenSaver starts a saver: its window, or the one given; the exit rules of /s.
      {"/opt/k/Kestrova_Saver", {"-root"}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"--ROOT"}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"-window-id", "0x1e00007"}, SaverMode::Window, true, "0x1e00007", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"-window-id"}, SaverMode::Window, true, "", SaverPlace::GivenWindow},
      // XScreenSaver's settings start the preview with both ("--root --window-id 0x400bd9"): the id
      // names the window, in either order.
      {"/opt/k/Kestrova_Saver", {"--root", "--window-id", "0x400bd9"}, SaverMode::Window, true, "0x400bd9", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"-window-id", "12", "-root"}, SaverMode::Window, true, "12", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"-root", "-window-id"}, SaverMode::Window, true, "", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"-root", "-root"}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"-root", "/s"}, SaverMode::Unknown, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"-root", "-window-id", "12", "13"}, SaverMode::Unknown, true, "12", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"-window-id", "12", "13"}, SaverMode::Unknown, true, "12", SaverPlace::GivenWindow},
      {"/opt/k/Kestrova_Saver", {"/p", "4711"}, SaverMode::Preview, true, "4711"},
      {"/opt/k/Kestrova_Saver", {"-P", "12"}, SaverMode::Preview, true, "12"},
      {"/opt/k/Kestrova_Saver", {"preview", "12"}, SaverMode::Preview, true, "12"},
      {"/opt/k/Kestrova_Saver", {"/p"}, SaverMode::Preview, true, ""},
      // The id after a colon, as a desktop passes "/c:4711".
      {"/opt/k/Kestrova_Saver", {"/p:4711"}, SaverMode::Preview, true, "4711"},
      {"/opt/k/Kestrova_Saver", {"-P:0x1e00007"}, SaverMode::Preview, true, "0x1e00007"},
      {"/opt/k/Kestrova_Saver", {"/p:"}, SaverMode::Preview, true, ""},
      {"/opt/k/Kestrova_Saver", {"/p:4711", "12"}, SaverMode::Unknown, true, "4711"},
      {"/opt/k/Kestrova_Saver", {"-S"}, SaverMode::Window, true, "", SaverPlace::SaversWindow},
      {"/opt/k/Kestrova_Saver", {"/c:4711"}, SaverMode::Window, true, ""},
      {"/opt/k/Kestrova_Saver", {"/a", "4711"}, SaverMode::Window, true, ""},
      {"/opt/k/Kestrova_Saver", {"--help"}, SaverMode::Help, true, ""},
      {"/opt/k/Kestrova_Saver", {"/?"}, SaverMode::Help, true, ""},
      // Anything else is a mistake: the usage, never the full-screen saver.
      {"/opt/k/Kestrova_Saver", {"x/p", "12"}, SaverMode::Unknown, true, ""},
      {"/opt/k/Kestrova_Saver", {"--frobnicate"}, SaverMode::Unknown, true, ""},
      {"/opt/k/Kestrova_Saver", {"/sx"}, SaverMode::Unknown, true, ""},
      {"/opt/k/Kestrova_Saver", {"/s", "now"}, SaverMode::Unknown, true, ""},
      {"/opt/k/Kestrova_Saver", {"wall", "now"}, SaverMode::Unknown, false, ""},
      {"/opt/k/Kestrova_Saver", {"/p", "12", "13"}, SaverMode::Unknown, true, "12"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + (c.args.empty() ? "" : c.args[0]));
    const TsaverArgs a = parseSaverArgs(c.exe, c.args);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.quitOnMove, c.quitOnMove);
    EXPECT_EQ(a.host, c.host);
    if (a.mode == SaverMode::Window) {
      EXPECT_EQ(a.place, c.place);
    }
  }
}

// The program itself, with no display to open a window on: its usage for a question about the
// arguments (on standard output, status 0) and for an argument it does not take (on standard
// error, status 2); the usage names every form it takes.
TEST(SaverRules, TheProgramAnswersWithItsUsage) {
  const auto testsDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string exe = testsDir.parent_path().string() + "/bin/" + kSaverExeName;
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const struct {
    const char* args;
    const char* streams;  // which of the two is kept
    int status;
  } cases[] = {{"--help", "2>/dev/null", 0}, {"--frobnicate", ">/dev/null", 2}, {"/s now", ">/dev/null", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    const std::string out =
        testenv::runCommand("env -u DISPLAY sh -c \"'" + exe + "' " + c.args + " " + c.streams + "\"", &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    EXPECT_EQ(out.find("no display"), std::string::npos) << "it tried to start: " << out;
    for (const char* form : {"usage: Kestrova_Saver", "/s", "/c", "wall", "/p <window id>", "-root", "-window-id <window id>"})
      EXPECT_NE(out.find(form), std::string::npos) << form << " in " << out;
  }
}

// A preview without its window id, or with one that is none, says so before anything starts: no
// window, and no log of the saver's emptied; a window that is not there is named as it was given.
TEST(SaverRules, APreviewWithoutAWindowIdSaysSo) {
  const auto testsDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string exe = testsDir.parent_path().string() + "/bin/" + kSaverExeName;
  if (!std::filesystem::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const std::string log = platform::documentsFolder() + "Ombrant/Kestrova/version 8/saverlog.txt";
  std::filesystem::create_directories(std::filesystem::path(log).parent_path());
  testenv::writeFile(log.substr(testenv::tempDir().size()), "the running one's log\n");
  const struct {
    const char* args;
    const char* said;
    int status;
  } cases[] = {{"/p", "/p needs a window id", 2},
               {"-P", "/p needs a window id", 2},
               {"/p 0xzz", "\"0xzz\" is not a window id", 2},
               {"/p:0xzz", "\"0xzz\" is not a window id", 2},
               {"-window-id", "-window-id needs a window id", 2},
               {"-root -window-id", "-window-id needs a window id", 2},
               {"-window-id 0xzz", "\"0xzz\" is not a window id", 2},
               {"XSCREENSAVER_WINDOW=12x -root", "\"12x\" in XSCREENSAVER_WINDOW is not a window id", 2},
               // No window of that id (there is no display): named as it was given.
               {"/p 0x7fffff", "no preview window 0x7fffff is shown", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    // A variable before the arguments is set for the run.
    std::string vars, args = c.args;
    if (const size_t eq = args.find('='); eq != std::string::npos && eq < args.find(' ')) {
      vars = args.substr(0, args.find(' ') + 1);
      args = args.substr(args.find(' ') + 1);
    }
    const std::string out =
        testenv::runCommand("env -u DISPLAY " + vars + "sh -c \"'" + exe + "' " + args + " 2>&1\"", &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (c.status == 2) {
      EXPECT_EQ(testenv::readFile(log), "the running one's log\n");
    }
  }
}

TEST(SaverRules, HostIds) {
  unsigned long id = 0;
  // Decimal as desktops pass them, hexadecimal as X tools print them.
  for (const auto& [text, want] : {std::pair{"2097153", 2097153ul}, std::pair{"0x200001", 0x200001ul},
                                   std::pair{"0X7fffff", 0x7ffffful}, std::pair{"0x1E00007", 0x1E00007ul}}) {
    SCOPED_TRACE(text);
    id = 0;
    EXPECT_TRUE(parseHostId(text, id));
    EXPECT_EQ(id, want);
  }
  for (const char* bad : {"", "abc", "12x", "-5", " 12", "0x", "0x-5", "0x 12", "0xfg", "1a", "0", "0x0",
                          "99999999999999999999999", "0x10000000000000000",
                          // Beyond the 32 bits of an X id: cut to them, it would name another window.
                          "4294967296", "0x10000050d"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseHostId(bad, id));
  }
}

TEST(SaverRules, MouseJumps) {
  TPoint tp{0, 0};
  EXPECT_FALSE(mouseJumpCloses(tp, 500, 400));  // the first move only records
  EXPECT_EQ(tp, (TPoint{500, 400}));
  EXPECT_FALSE(mouseJumpCloses(tp, 510, 390));  // 10 along both axes
  EXPECT_EQ(tp, (TPoint{510, 390}));             // the reference follows
  EXPECT_FALSE(mouseJumpCloses(tp, 500, 400));
  EXPECT_TRUE(mouseJumpCloses(tp, 511, 400));
  EXPECT_TRUE(mouseJumpCloses(tp, 500, 389));
  EXPECT_EQ(tp, (TPoint{500, 400}));  // a jump leaves the reference alone
}

// The wall clock's monitor: the settings page's choice in "paths.ini" wins; "locations.ini" names
// it only when the page never chose one.
TEST(SaverRules, MonitorFromPathsBeforeLocations) {
  const std::string docs = documentsFolder();
  const std::string pathsIni = "Ombrant/configuration/paths.ini";
  struct Case {
    const char* id;
    const char* paths;      // the "kestrova" group's monitor; nullptr: no paths.ini at all
    const char* locations;  // the "settings" monitor of locations.ini
    const char* monitor;
  } cases[] = {
      {"both", "2 Side  (1280 x 1024)", "1 Main  (1920 x 1080)", "2 Side  (1280 x 1024)"},
      {"paths only", "2 Side  (1280 x 1024)", "", "2 Side  (1280 x 1024)"},
      {"paths empty", "", "1 Main  (1920 x 1080)", "1 Main  (1920 x 1080)"},
      {"no paths file", nullptr, "1 Main  (1920 x 1080)", "1 Main  (1920 x 1080)"},
      {"neither", nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::remove((docs + pathsIni).c_str());
    if (c.paths) testenv::writeFile(docs.substr(testenv::tempDir().size()) + pathsIni,
                                    std::string("[kestrova]\r\nmonitor=") + c.paths + "\r\n\r\n");
    const std::string loc = testenv::writeFile(
        "monitor-locations.ini", std::string("[settings]\r\nbase directory=/srv/k/\r\nmonitor=") + c.locations + "\r\n");
    freePaths();  // the store is read once per run: this run starts now
    const TsaverSettings s = readSaverSettings(loc);
    EXPECT_EQ(s.monitor, c.monitor);
    EXPECT_EQ(s.baseDir, "/srv/k/");
  }
  freePaths();
}

// ---- a tiny data folder ---------------------------------------------------------------------------

constexpr int kW = 256, kH = 128;
const Tbgr kDay{40, 200, 60};     // blue, green, red
const Tbgr kNight{120, 20, 10};
const Tbgr kPreview{200, 30, 220};

std::string dataDir() { return testenv::tempDir() + "data/"; }
std::string configDir() { return documentsFolder() + "Ombrant/Kestrova/version 8/"; }

void writeLocations(const std::string& extra = "") {
  const std::string rel = configDir().substr(testenv::tempDir().size());
  testenv::writeFile(rel + "locations.ini",
                     "[settings]\r\nbase directory=" + dataDir() + "\r\nshow locations=no\r\n" + extra + "\r\n");
}

// Day frames all alike, a distinct night frame: the window shows which side a point is on.
void makeDataFolder() {
  TStringList files;
  for (int f = 0; f < 15; ++f) {
    TrawBitmap24 b;
    b.setsize(kW, kH);
    b.fillAll(f < 12 ? kDay : f == 12 ? kNight : Tbgr{255, 255, 255});
    const std::string name = testenv::writeFile("data/frame" + std::to_string(f) + ".bmp", "");
    ASSERT_TRUE(b.savetofile(name));
    files.add(name);
  }
  ASSERT_TRUE(TbitmapBin::MakeFromFiles(dataDir() + "1920.bin", kW, kH, 24, files));
  TrawBitmap24 p;
  p.setsize(40, 30);
  p.fillAll(kPreview);
  ASSERT_TRUE(p.savetofile(dataDir() + "preview.bmp"));
}

// Words for one language besides English.
void makeWords() {
  auto db = TliteDB::createForWriting();
  ASSERT_TRUE(db->setfile(dataDir() + "words.db"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE `languages` (`name` TEXT, `latin` TEXT)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE `words` (`language` TEXT, `english` TEXT, `word` TEXT)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO `languages` VALUES ('Deutsch', 'yes')"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO `words` VALUES ('Deutsch', 'Monday', 'Montag')"));
}

TEST(SaverRules, TheTickLandsJustAfterTheSecondTurns) {
  createDateman();
  for (double fraction : {0.25, 0.999, 0.0}) {
    SCOPED_TRACE(fraction);
    platform::setClockForTesting(45000.5 + (17 + fraction) / 86400);  // a whole second, then the fraction
    const int expect = int((1 - fraction) * 1000 + 0.5) + int(kSaverTickLateMs);
    EXPECT_NEAR(int(msToNextSecond()), expect, 1);
  }
  platform::setClockForTesting(0);
}

TEST(SaverWords, LabelsOfAnotherLanguageAreTranslated) {
  makeDataFolder();
  makeWords();
  createOs();
  createDateman();
  struct Free {
    ~Free() {
      locationsFile.clear();
      freeOs();
    }
  } freeAtEnd;
  os->setconfig(configDir());
  writeLocations("language=Deutsch\r\n");
  locationsFile = configDir() + "locations.ini";
  TsunLite r(dataDir(), WithTimezones::No, 1920, 1.0);
  EXPECT_EQ(r.locations().translate("Monday"), "Monday");  // no words yet: the English word
  auto words = attachWords(r, dataDir());
  ASSERT_TRUE(words);
  EXPECT_EQ(r.locations().translate("Monday"), "Montag");
  EXPECT_TRUE(r.locations().isLatin);
  EXPECT_FALSE(attachWords(r, testenv::tempDir() + "nowhere/"));
}

int dist(TColor a, Tbgr b) {
  return std::max({std::abs(int(a & 0xFF) - b.red), std::abs(int((a >> 8) & 0xFF) - b.green),
                   std::abs(int((a >> 16) & 0xFF) - b.blue)});
}
TColor pixelOf(TSurface const& s, int x, int y) {
  uint8_t const* p = s.row(y) + x * 3;
  return RGB(p[2], p[1], p[0]);
}

TEST(SaverWindow, PaintsLetterboxedAndClosesOnCommand199Only) {
  makeDataFolder();
  createOs();
  createDateman();
  TDesktop& d = resetDesktop(std::make_unique<THeadlessBackend>());
  struct Free {
    ~Free() {
      locationsFile.clear();
      freeOs();
    }
  } freeAtEnd;
  os->setBaseDir(dataDir());
  os->setconfig(configDir());
  writeLocations();
  locationsFile = configDir() + "locations.ini";
  TsaverWindow w;
  const HWND h = CreateSaverWindow(w, Bounds(0, 0, 320, 240), 1.0, "Kestrova");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(w.renderer);
  EXPECT_EQ(d.className(h), kSaverClass);
  d.update(h);
  TSurface const* screen = headless()->screen(h);
  ASSERT_TRUE(screen);
  EXPECT_EQ(pixelOf(*screen, 160, 0), RGB(0, 0, 0));  // above the 320 × 160 map
  EXPECT_NE(pixelOf(*screen, 160, 120), RGB(0, 0, 0));
  EXPECT_EQ(headless()->cursor(), Cursor::Hidden);
  // One window timer, due just after the next turn of the second: the loop sleeps until then.
  EXPECT_TRUE(d.hasTimer(h, kSaverTimerId));
  EXPECT_LE(d.nextTimerIn(), 1000 + kSaverTickLateMs);

  d.sendMessage(h, kSaverWmCommand, 198);
  EXPECT_TRUE(d.isWindow(h));
  d.sendMessage(h, kSaverWmCommand, kSaverCloseCommand);
  EXPECT_FALSE(d.isWindow(h));
  EXPECT_FALSE(w.renderer);  // freed with the window
  EXPECT_TRUE(d.quitPosted());
}

// ---- the program under Xvfb -----------------------------------------------------------------------

// One run of the program; killed if a test leaves it running.
class Saver {
 public:
  explicit Saver(std::vector<std::string> args) {
    const auto testsDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string exe = testsDir.parent_path().string() + "/bin/" + kSaverExeName;
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (testenv::tempDir() + "saver.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The program opens real windows: the tests' own headless switch stays behind.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (!std::string(*e).starts_with("KESTROVA_HEADLESS=")) env.push_back(*e);
    env.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), env.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Saver() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] bool started() const { return pid_ > 0; }
  void signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }
  // Waits at most ms for the program to end; its exit status, −1 while it runs.
  int waitExit(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(testenv::deadlineMs(ms));
    for (;;) {
      if (status_ >= 0) return status_;
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        return status_;
      }
      if (Clock::now() >= end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool running() { return pid_ > 0 && waitExit(0) < 0; }

 private:
  pid_t pid_ = 0;
  int status_ = -1;
};

template <typename F>
bool pollUntil(int ms, F done) {
  const auto end = Clock::now() + std::chrono::milliseconds(testenv::deadlineMs(ms));
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void xdotool(const std::string& display, const std::string& args) {
  const std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

struct SaverOnXvfb : ::testing::Test {
  testenv::Xvfb server{"320x240x24", {"-noreset"}};
  void SetUp() override {
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    makeDataFolder();
    writeLocations();
  }
  // The saver's window once it shows the map (its centre no longer black).
  unsigned long waitForMap() {
    unsigned long w = 0;
    std::string state;
    const bool shown = pollUntil(30000, [&] {
      w = x11::findWindowByClass(kSaverClass);
      TSurface s;
      if (w == 0) return state = "no window", false;
      if (!x11::grabWindow(w, s)) return state = "window not mapped", false;
      if (s.width() != 320) return state = "window width " + std::to_string(s.width()), false;
      return state = "black", pixelOf(s, 160, 120) != 0;
    });
    if (!shown) ADD_FAILURE() << "the map is not shown: " << state << "; " << testenv::readFile(testenv::tempDir() + "saver.err");
    return shown ? w : 0;
  }
};

// Where the sun and the moon stand now, from the same astronomy the map uses.
void subSolarPoint(double& lat, double& lng, double& moonLat, double& moonLng) {
  createOs();
  createDateman();
  Tobserver ob;
  ob.setDT(dateman->getgmtDt());
  ob.setlat(0);
  ob.setlong(0);
  ob.setTZ(0);
  Tsun sun(ob);
  sun.sun();
  lat = sun.SunDec * 180 / M_PI;
  lng = -sun.sunHourA * 180 / M_PI;
  while (lng < -180) lng += 360;
  while (lng > 180) lng -= 360;
  sun.Moon();
  moonLat = sun.MoonDec * 180 / M_PI;
  moonLng = std::remainder(-sun.MoonHourA * 180 / M_PI, 360.0);
  freeOs();
}

TEST_F(SaverOnXvfb, WallClockShowsDayAndNightAndClosesOnlyWhenAsked) {
  Saver first({"wall"});
  ASSERT_TRUE(first.started());
  const unsigned long w = waitForMap();
  ASSERT_NE(w, 0ul) << "no map window";
  TSurface shot;
  ASSERT_TRUE(x11::grabWindow(w, shot));
  double lat = 0, lng = 0, moonLat = 0, moonLng = 0;
  subSolarPoint(lat, lng, moonLat, moonLng);
  // The 320 × 240 window letterboxes a 320 × 160 map (with its hours strip above).
  const int top = 40 + 2;
  auto px = [&](double la, double lo) {
    while (lo < -180) lo += 360;
    while (lo >= 180) lo -= 360;
    return pixelOf(shot, int((lo + 180) / 360 * 320), std::clamp(top + int((90 - la) / 180 * 160), top, top + 159));
  };
  // Round the sub-solar point (clear of the sun mark) it is day; round the antisolar point night.
  // Samples near the moon's mark (near the sun around new moon, opposite it around full moon)
  // are left out; a sample counts for the side whose colour it is nearer (marks and the
  // smoothing of the small map tint a few).
  auto nearMoon = [&](double la, double lo) {
    return std::fabs(la - moonLat) < 20 && std::fabs(std::remainder(lo - moonLng, 360.0)) < 25;
  };
  int day = 0, night = 0, daySamples = 0, nightSamples = 0;
  for (double off : {-30.0, -20.0, 20.0, 30.0})
    for (double dl : {-8.0, 8.0}) {
      if (!nearMoon(lat + dl, lng + off)) {
        ++daySamples;
        const auto c = px(lat + dl, lng + off);
        if (dist(c, kDay) < dist(c, kNight)) ++day;
      }
      if (!nearMoon(-lat + dl, lng + 180 + off)) {
        ++nightSamples;
        const auto c = px(-lat + dl, lng + 180 + off);
        if (dist(c, kNight) < dist(c, kDay)) ++night;
      }
    }
  EXPECT_GE(daySamples, 4);
  EXPECT_GE(nightSamples, 4);
  EXPECT_EQ(day, daySamples);
  EXPECT_EQ(night, nightSamples);

  // The wall clock never closes on mouse movement.
  xdotool(server.display(), "mousemove 100 100");
  xdotool(server.display(), "mousemove 200 180");
  xdotool(server.display(), "mousemove 20 20");
  EXPECT_EQ(first.waitExit(500), -1);

  // A second start ends at once and leaves the first alone, its log too (the first writes its
  // own whole at its next line; a line of its own there stands for it).
  const std::string log = configDir() + "saverlog.txt";
  testenv::writeFile(log.substr(testenv::tempDir().size()), "the running one's log\n");
  Saver second({"wall"});
  EXPECT_EQ(second.waitExit(30000), 0);
  EXPECT_EQ(x11::findWindowByClass(kSaverClass), w);
  EXPECT_EQ(testenv::readFile(log), "the running one's log\n");

  // Another program finds it by class and asks it to close.
  EXPECT_TRUE(x11::closeWindow(w));
  EXPECT_EQ(first.waitExit(30000), 0) << testenv::readFile(testenv::tempDir() + "saver.err");
  EXPECT_EQ(x11::findWindowByClass(kSaverClass), 0ul);
}

TEST_F(SaverOnXvfb, ScreenSaverClosesOnAJumpOfElevenPixels) {
  xdotool(server.display(), "mousemove 100 100");  // before the window: no jump on its arrival
  Saver s({"/s"});
  ASSERT_TRUE(s.started());
  ASSERT_NE(waitForMap(), 0ul);
  xdotool(server.display(), "mousemove 110 100");
  xdotool(server.display(), "mousemove 110 110");
  xdotool(server.display(), "mousemove 100 100");
  EXPECT_EQ(s.waitExit(500), -1) << "closed on moves of 10 pixels" << testenv::readFile(testenv::tempDir() + "saver.err");
  xdotool(server.display(), "mousemove 100 111");
  EXPECT_EQ(s.waitExit(30000), 0) << testenv::readFile(testenv::tempDir() + "saver.err");
}

TEST_F(SaverOnXvfb, ClickCloses) {
  Saver s({"wall"});
  ASSERT_TRUE(s.started());
  ASSERT_NE(waitForMap(), 0ul);
  xdotool(server.display(), "click 1");
  EXPECT_EQ(s.waitExit(30000), 0) << testenv::readFile(testenv::tempDir() + "saver.err");
}

TEST_F(SaverOnXvfb, PreviewDrawsIntoTheHostAndEndsWithIt) {
  {
    Saver bad({"/p", "notanumber"});
    EXPECT_EQ(bad.waitExit(30000), 2);
    EXPECT_NE(testenv::readFile(testenv::tempDir() + "saver.err").find("is not a window id"), std::string::npos);
    Saver none({"/p", "12345"});
    EXPECT_EQ(none.waitExit(kPreviewHostWaitMs + 5000), 1);
  }
  // The settings' window that asks for the preview, as another program makes it.
  testenv::TforeignWindow host(20, 30, 120, 90);
  const unsigned long native = host.id();
  ASSERT_NE(native, 0ul);
  {
    // A host that is never shown: the wait for it ends.
    testenv::TforeignWindow never(20, 30, 120, 90, false);
    Saver waiting({"/p", std::to_string(never.id())});
    EXPECT_EQ(waiting.waitExit(kPreviewHostWaitMs + 5000), 1);
  }
  // The id as X tools print it, in hexadecimal.
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", native);
  Saver preview({"/p", hex});
  ASSERT_TRUE(preview.started());
  TSurface shot;
  const bool shown = pollUntil(30000, [&] {
    return x11::grabWindow(native, shot) && dist(pixelOf(shot, 60, 45), kPreview) < 8 &&
           dist(pixelOf(shot, 1, 1), kPreview) < 8 && dist(pixelOf(shot, 118, 88), kPreview) < 8;
  });
  EXPECT_TRUE(shown) << "the preview picture is not in the host window";
  EXPECT_EQ(preview.waitExit(0), -1);
  // A host that stops the preview it started (another saver chosen) ends it with a terminate
  // signal, a terminal with an interrupt: it ends at once, its host still there.
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Saver stopped({"/p", hex});
    ASSERT_TRUE(stopped.started());
    // Showing: its own child window beside the first preview's.
    ASSERT_TRUE(pollUntil(30000, [&] {
      return testenv::runCommand(std::string("xwininfo -children -id ") + hex).find("2 children") != std::string::npos;
    }));
    stopped.signal(sig);
    EXPECT_NE(stopped.waitExit(5000), -1) << "the preview ran on after signal " << sig;
  }
  host.destroy();
  EXPECT_EQ(preview.waitExit(30000), 0);
}

// ---- as the desktop's screen saver ---------------------------------------------------------------

// The share of a row of the window's pixels nearer the day colour than the night one.
double dayShare(TSurface const& s, int y) {
  int day = 0;
  for (int x = 0; x < s.width(); ++x) day += dist(pixelOf(s, x, y), kDay) < dist(pixelOf(s, x, y), kNight);
  return double(day) / s.width();
}

// In the window the desktop's screen saver gives (the test's own here), with the clock injected:
// the map fills that window, is drawn anew when the minute turns and not within it, and the
// window's going ends the saver.
TEST_F(SaverOnXvfb, InTheDesktopSaversWindowTheMapFollowsTheMinuteAndEndsWithTheWindow) {
  auto backend = makeSdlBackend();
  ASSERT_TRUE(backend);
  TDesktop& d = resetDesktop(std::move(backend));
  createOs();
  createDateman();
  struct Restore {
    ~Restore() {
      platform::setClockForTesting(0);
      resetDesktop(std::make_unique<THeadlessBackend>());
      locationsFile.clear();
      freeOs();
    }
  } restore;
  os->setBaseDir(dataDir());
  os->setconfig(configDir());
  locationsFile = configDir() + "locations.ini";
  // The window the desktop's screen saver makes to run a saver in.
  testenv::TforeignWindow host(10, 20, 200, 150);
  ASSERT_NE(host.id(), 0ul);
  TSize size;
  ASSERT_TRUE(x11::TwindowWatch().size(host.id(), size));
  EXPECT_EQ(size, (TSize{200, 150}));

  TDateTime now = 45000.5 + 30.0 / 86400;  // noon and half a minute
  platform::setClockForTesting(now);
  TsaverWindow w;
  const HWND h = CreateSaverWindow(w, Bounds(0, 0, size.cx, size.cy), 1.0, "Kestrova", host.id());
  ASSERT_NE(h, 0u);
  int rebuilds = 0;
  const auto invalidate = w.renderer->win;
  w.renderer->win = [&] {
    ++rebuilds;
    invalidate();
  };
  // Serves both windows for ms as the saver's loop does, until the quit comes.
  bool quit = false;
  auto serve = [&](int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    TMsg m;
    while (Clock::now() < end && !quit) {
      while (!quit && d.peekMessage(m, true)) {
        if (m.message == WM_QUIT) quit = true;
        else d.dispatchMessage(m);
      }
      d.waitMessage(20);
    }
  };
  TSurface shot;
  // The 200 × 150 host letterboxes a 200 × 100 map: its middle row is the equator's.
  const int equator = 25 + 50;
  ASSERT_TRUE(pollUntil(30000, [&] {
    serve(20);
    return x11::grabWindow(host.id(), shot) && shot.width() == 200 && dayShare(shot, equator) > 0.2 &&
           dayShare(shot, equator) < 0.8;
  })) << "the map is not shown in the host window";
  auto dayMask = [&] {
    std::vector<bool> m;
    for (int x = 0; x < shot.width(); ++x) m.push_back(dist(pixelOf(shot, x, equator), kDay) < dist(pixelOf(shot, x, equator), kNight));
    return m;
  };
  const std::vector<bool> noon = dayMask();
  const int before = rebuilds;
  now += 20.0 / 86400;  // the same minute
  platform::setClockForTesting(now);
  serve(2500);
  EXPECT_EQ(rebuilds, before) << "drawn anew within the minute";
  now += 20.0 / 86400;  // the next one
  platform::setClockForTesting(now);
  serve(2500);
  EXPECT_EQ(rebuilds, before + 1) << "not drawn anew when the minute turned";
  // Six hours on, the day has moved a quarter of the map west: half the equator has turned.
  platform::setClockForTesting(now + 0.25);
  int turned = 0;
  EXPECT_TRUE(pollUntil(10000, [&] {
    serve(50);
    if (!x11::grabWindow(host.id(), shot) || shot.width() != 200) return false;
    const std::vector<bool> later = dayMask();
    turned = 0;
    for (size_t x = 0; x < later.size(); ++x) turned += later[x] != noon[x];
    return turned > 70 && turned < 130;
  })) << turned << " of 200 pixels along the equator turned";
  EXPECT_TRUE(d.isWindow(h));

  // The desktop's screen saver takes its window away: the saver ends within a tick.
  host.destroy();
  serve(3000);
  EXPECT_FALSE(d.isWindow(h));
  EXPECT_FALSE(w.renderer);
  EXPECT_TRUE(quit);
}

// Started as XScreenSaver starts a saver (its window's id in XSCREENSAVER_WINDOW, "-root"): the
// map shows in that window, no window of its own is made, and the program ends when the window
// goes.
TEST_F(SaverOnXvfb, StartedAsTheDesktopsScreenSaverStartsItItDrawsInItsWindowUntilThatGoes) {
  struct Restore {
    ~Restore() { unsetenv(kSaversWindowVariable); }
  } restore;
  testenv::TforeignWindow host(0, 0, 320, 240);
  ASSERT_NE(host.id(), 0ul);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lX", host.id());  // as XScreenSaver writes it
  setenv(kSaversWindowVariable, id, 1);
  Saver s({"-root"});
  unsetenv(kSaversWindowVariable);
  ASSERT_TRUE(s.started());
  TSurface shot;
  EXPECT_TRUE(pollUntil(30000, [&] {
    if (!x11::grabWindow(host.id(), shot) || shot.width() != 320) return false;
    int mapped = 0;  // along the equator, day or night
    for (int x = 0; x < 320; ++x) mapped += std::min(dist(pixelOf(shot, x, 120), kDay), dist(pixelOf(shot, x, 120), kNight)) < 40;
    return mapped > 160;
  })) << "the map is not shown in the window: " << testenv::readFile(testenv::tempDir() + "saver.err");
  EXPECT_EQ(x11::findWindowByClass(kSaverClass), 0ul) << "a window of its own";
  EXPECT_EQ(s.waitExit(0), -1);
  host.destroy();
  EXPECT_EQ(s.waitExit(10000), 0) << testenv::readFile(testenv::tempDir() + "saver.err");
}

}  // namespace
