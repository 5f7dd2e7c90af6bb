// One copy of the world clock at a time, on our own Xvfb, bare and under a window manager: with
// the first copy's window covered by the wall clock (and, under the manager, minimised, or on
// another desktop than the one shown), a second start brings that window forward and ends, also
// one from a shell without the display or with other runtime and temporary folders, and the first
// copy's log is left as it was; with a read-only home, the same from shells with every other
// combination of runtime and temporary folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clock/Kestrova8main.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/ui/xvfb_screens.h"

namespace {
namespace fs = std::filesystem;

// Whether a row near the top of the screen shows the main window's four unselected tabs (the
// caption bar lies lower under a manager's frame).
bool mainTabsShown(const testenv::Shot& s) {
  if (s.width == 0) return false;
  auto near = [](uint32_t c, int r, int g, int b) {
    return std::abs(int((c >> 16) & 0xFF) - r) + std::abs(int((c >> 8) & 0xFF) - g) + std::abs(int(c & 0xFF) - b) < 18;
  };
  for (int y = 2; y < 80 && y < s.height; ++y) {
    int runs = 0;
    for (int x = 0, start = -1; x <= s.width; ++x) {
      const bool tab = x < s.width && near(s.at(x, y), 0x3C, 0x50, 0x80);
      if (tab && start < 0) start = x;
      if (!tab && start >= 0) {
        runs += x - start > 20;
        start = -1;
      }
    }
    if (runs == 4) return true;
  }
  return false;
}

// Whether `ok` holds at every look for ms on end (longer in slow builds); false at the first look
// it does not.
bool holds(const std::function<bool()>& ok, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testenv::deadlineMs(ms));
  while (std::chrono::steady_clock::now() < end) {
    if (!ok()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

// A window's box on the screen and whether it is shown, from xwininfo; empty when it is not.
platform::TRect shownBox(const std::string& display, unsigned long window) {
  const std::string out =
      testenv::runCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(window) + " 2>/dev/null", nullptr);
  if (out.find("IsViewable") == std::string::npos) return {};
  auto field = [&](const char* name) {
    const size_t at = out.find(name);
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(name));
  };
  return platform::Bounds(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                          field("Height:"));
}

// The program's top-level windows shown on the display: the main window (the largest) first.
std::vector<unsigned long> shownWindows(const std::string& display) {
  std::vector<unsigned long> out;
  const std::string ids = testenv::runCommand("DISPLAY=" + display + " xdotool search --onlyvisible --class Kestrova8 2>/dev/null", nullptr);
  for (size_t at = 0; at < ids.size();) {
    const size_t end = ids.find('\n', at);
    if (const unsigned long w = std::strtoul(ids.c_str() + at, nullptr, 10); w != 0 && !shownBox(display, w).isEmpty())
      out.push_back(w);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::sort(out.begin(), out.end(), [&](unsigned long a, unsigned long b) {
    return shownBox(display, a).width() > shownBox(display, b).width();
  });
  return out;
}

void endProgram(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  double cpu = 0;
  if (!clocktest::waitEnd(pid, 20000, status, cpu)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

// A second start as args say: it ends at once with status 0 and says `said` on standard error.
::testing::AssertionResult endsSaying(const std::vector<std::string>& args, const std::string& display,
                                      const std::string& said) {
  const std::string err = testenv::tempDir() + "second-start-stderr.txt";
  pid_t pid = clocktest::spawn(args, err, display);
  clocktest::Reap reap{pid};
  int status = -1;
  double cpu = 0;
  if (pid <= 0) return ::testing::AssertionFailure() << "not started";
  if (!clocktest::waitEnd(pid, 30000, status, cpu)) return ::testing::AssertionFailure() << "it did not end: a second window";
  pid = 0;
  const std::string text = testenv::readFile(err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.find(said) == std::string::npos)
    return ::testing::AssertionFailure() << "status " << status << ": " << text;
  return ::testing::AssertionSuccess();
}

TEST(ClockInstanceOnXvfb, ASecondStartBringsTheFirstWindowForwardAndLeavesItsLog) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  const std::string program = clocktest::programPath("Kestrova8");
  const std::string saver = clocktest::programPath("Kestrova_Saver");
  ASSERT_TRUE(fs::exists(program) && fs::exists(saver));
  const std::string cfg = configFolderFor(platform::documentsFolder());
  const struct {
    const char* id;
    bool managed, elsewhere;
  } cases[] = {{"bare", false, false}, {"under openbox, minimised", true, false}, {"under openbox, on another desktop", true, true}};
  for (const auto& [id, managed, elsewhere] : cases) {
    SCOPED_TRACE(id);
    if (managed && !testenv::have("openbox")) {
      std::cerr << "openbox missing: the managed case is left out\n";
      continue;
    }
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n\r\n" +
                           std::string(clocktest::shippedLocations()).substr(13));
    testenv::TscreenWithManager screen(managed);
    const std::string& display = screen.server().display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    if (managed) {
      ASSERT_TRUE(screen.managed()) << "openbox did not start";
    }

    const std::string firstErr = testenv::tempDir() + "first-stderr.txt";
    pid_t first = clocktest::spawn({program}, firstErr, display);
    clocktest::Reap reapFirst{first};
    ASSERT_GT(first, 0);
    testenv::Shot shot;
    ASSERT_TRUE(clocktest::waitFor([&] { return mainTabsShown(shot = testenv::grabScreen(display, "first.xwd")); }, 45000))
        << testenv::readFile(firstErr);
    std::string log;
    ASSERT_TRUE(clocktest::waitFor([&] { return !(log = testenv::readFile(cfg + "log.txt")).empty(); }, 20000));

    // The wall clock over it, as "Launch wall clock" would leave it.
    pid_t wall = clocktest::spawn({saver, "wall"}, testenv::tempDir() + "wall-stderr.txt", display);
    clocktest::Reap reapWall{wall};
    ASSERT_GT(wall, 0);
    ASSERT_TRUE(clocktest::waitFor([&] { return !mainTabsShown(testenv::grabScreen(display, "covered.xwd")); }, 30000));
    // Under a manager it is minimised as well, or put on another desktop: the second start shows it
    // again (switching to its desktop, as a pager does).
    if (managed && testenv::have("xdotool")) {
      const unsigned long main = clocktest::windowOfClass(display, "Kestrova8");
      if (elsewhere)
        testenv::run(display, "xdotool set_num_desktops 2 search --class Kestrova8 set_desktop_for_window %@ 1");
      else
        testenv::run(display, "xdotool search --onlyvisible --class Kestrova8 windowminimize %@");
      // The manager does it when it comes to it: the second start comes after, as a user's would.
      ASSERT_TRUE(clocktest::waitFor([&] { return shownBox(display, main).isEmpty(); }, 20000))
          << "the manager did not take the window away";
    }

    const std::string secondErr = testenv::tempDir() + "second-stderr.txt";
    pid_t second = clocktest::spawn({program}, secondErr, display);
    clocktest::Reap reapSecond{second};
    ASSERT_GT(second, 0);
    int status = -1;
    double cpu = 0;
    ASSERT_TRUE(clocktest::waitEnd(second, 30000, status, cpu)) << "the second start did not end";
    second = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testenv::readFile(secondErr);
    EXPECT_NE(testenv::readFile(secondErr).find("running already"), std::string::npos) << testenv::readFile(secondErr);
    EXPECT_TRUE(clocktest::waitFor([&] { return mainTabsShown(testenv::grabScreen(display, "forward.xwd")); }, 20000))
        << "the first window did not come forward";
    EXPECT_TRUE(holds([&] { return mainTabsShown(testenv::grabScreen(display, "forward.xwd")); }, 2000))
        << "the first window went under the wall clock again";
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy ended";
    EXPECT_EQ(waitpid(wall, nullptr, WNOHANG), 0) << "the wall clock runs beside the world clock";
    // From a shell without the display (a remote one, another session): the window comes forward
    // where it runs, and the start says where that is.
    if (!managed) {
      const std::string elsewhereErr = testenv::tempDir() + "elsewhere-stderr.txt";
      pid_t elsewhere = clocktest::spawn({program}, elsewhereErr, "");
      clocktest::Reap reapElsewhere{elsewhere};
      ASSERT_TRUE(clocktest::waitEnd(elsewhere, 30000, status, cpu)) << "the start without a display did not end";
      elsewhere = 0;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testenv::readFile(elsewhereErr);
      EXPECT_NE(testenv::readFile(elsewhereErr).find("on the display \"" + display + "\": its window is brought forward there"),
                std::string::npos)
          << testenv::readFile(elsewhereErr);
      // From shells whose runtime and temporary folders differ from the first copy's (one without
      // XDG_RUNTIME_DIR, one with another TMPDIR, one with both other): the same copy is found.
      const std::string otherRun = testenv::tempDir() + "other-run", otherTmp = testenv::tempDir() + "other-tmp";
      fs::create_directories(otherRun);
      fs::permissions(otherRun, fs::perms::owner_all);
      fs::create_directories(otherTmp);
      const std::vector<std::string> shells[] = {{"env", "-u", "XDG_RUNTIME_DIR"},
                                                 {"env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + otherTmp},
                                                 {"env", "XDG_RUNTIME_DIR=" + otherRun, "TMPDIR=" + otherTmp}};
      for (std::vector<std::string> shell : shells) {
        SCOPED_TRACE(shell.back());
        shell.push_back(program);
        EXPECT_TRUE(endsSaying(shell, display, "running already"));
      }
    }
    const std::string after = testenv::readFile(cfg + "log.txt");
    EXPECT_EQ(after.substr(0, log.size()), log) << "the first copy's log was emptied or rewritten";

    endProgram(wall);
    endProgram(first);
    // Once the first copy has ended, a start opens a window again.
    pid_t third = clocktest::spawn({program}, testenv::tempDir() + "third-stderr.txt", display);
    clocktest::Reap reapThird{third};
    EXPECT_TRUE(clocktest::waitFor([&] { return mainTabsShown(testenv::grabScreen(display, "third.xwd")); }, 45000));
    endProgram(third);
  }
}

// A home that cannot be written (a read-only mount; for a user other than root, a folder of mode
// 0555), with the configuration folder in it and without one: the first copy can write neither
// its lock file nor where its window is in the shared folder, and a second start from a shell
// with other runtime or temporary folders (or none) still brings that window forward and ends.
TEST(ClockInstanceOnXvfb, WithAReadOnlyHomeEveryShellFindsTheFirstCopy) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  if (geteuid() == 0 && std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no read-only mount for root here";
  const std::string program = clocktest::programPath("Kestrova8");
  ASSERT_TRUE(fs::exists(program));
  testenv::Xvfb server("1280x800x24");
  const std::string& display = server.display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string at = testenv::tempDir() + "readonly-home/";
  const std::string runA = at + "runA", runB = at + "runB", tmpA = at + "tmpA", tmpB = at + "tmpB";
  for (const std::string& f : {runA, runB}) {
    fs::create_directories(f);
    fs::permissions(f, fs::perms::owner_all);
  }
  fs::create_directories(tmpA);
  fs::create_directories(tmpB);
  // A shell's variables (a name alone: unset), then the program with its home read-only.
  auto command = [&](const std::string& home, const std::vector<std::string>& shell) {
    std::vector<std::string> args{"env", "-u", "XDG_DOCUMENTS_DIR"};
    for (const std::string& v : shell)
      if (v.find('=') == std::string::npos) args.insert(args.end(), {"-u", v});
    args.push_back("HOME=" + home);
    for (const std::string& v : shell)
      if (v.find('=') != std::string::npos) args.push_back(v);
    if (geteuid() == 0) {
      const std::vector<std::string> ro{"unshare", "-m", "sh", "-c",
                                        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", home};
      args.insert(args.begin(), ro.begin(), ro.end());
    }
    args.push_back(program);
    return args;
  };
  const struct {
    const char* id;
    bool configuration;
  } homes[] = {{"with a read-only configuration folder", true}, {"without a configuration folder", false}};
  int n = 0;
  for (const auto& [id, configuration] : homes) {
    SCOPED_TRACE(id);
    const std::string home = at + "home" + std::to_string(++n) + "/";
    fs::create_directories(home);
    if (configuration) {
      const std::string cfg = home + "Documents/Ombrant/Kestrova/version 8/";
      fs::create_directories(cfg);
      testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                         "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n\r\n");
    }
    if (geteuid() != 0)
      for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);

    const std::string firstErr = testenv::tempDir() + "ro-first-stderr.txt";
    pid_t first = clocktest::spawn(command(home, {"XDG_RUNTIME_DIR=" + runA, "TMPDIR=" + tmpA}), firstErr, display);
    clocktest::Reap reapFirst{first};
    ASSERT_GT(first, 0);
    ASSERT_TRUE(clocktest::waitFor([&] { return clocktest::windowOfClass(display, "Kestrova8") != 0; }, 45000))
        << testenv::readFile(firstErr);
    const std::vector<std::string> shells[] = {
        {"XDG_RUNTIME_DIR=" + runA, "TMPDIR=" + tmpA},         {"XDG_RUNTIME_DIR", "TMPDIR=" + tmpA},
        {"XDG_RUNTIME_DIR", "TMPDIR=" + tmpB},           {"XDG_RUNTIME_DIR=" + runB, "TMPDIR=" + tmpA},
        {"XDG_RUNTIME_DIR=" + runB, "TMPDIR=" + tmpB},         {"XDG_RUNTIME_DIR=" + runA, "TMPDIR=" + tmpB},
        {"XDG_RUNTIME_DIR=" + at + "gone", "TMPDIR=" + tmpB},
    };
    for (const std::vector<std::string>& shell : shells) {
      std::string vars;
      for (const std::string& v : shell) vars += v + " ";
      SCOPED_TRACE(vars);
      EXPECT_TRUE(endsSaying(command(home, shell), display, "its window is brought forward"));
    }
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy ended: " << testenv::readFile(firstErr);
    endProgram(first);
    if (geteuid() != 0)
      for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all);
    if (geteuid() != 0) fs::permissions(home, fs::perms::owner_all);
  }
}

// The pixels of a box of the screen.
std::vector<uint32_t> boxPixels(const testenv::Shot& s, const platform::TRect& r) {
  std::vector<uint32_t> px;
  for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, s.height); ++y)
    for (int x = std::max(r.Left, 0); x < std::min(r.Right, s.width); ++x) px.push_back(s.at(x, y));
  return px;
}

// Waits until a box of the screen shows a window painted (not one colour: a window not yet
// painted shows its background alone, which a slow build may show for seconds) and the same
// pixels for ms (longer in slow builds), its pixels then in `px`; false when not within limitMs.
bool paintedAndStill(const std::string& display, const platform::TRect& box, std::vector<uint32_t>& px, int ms, int limitMs) {
  const auto span = std::chrono::milliseconds(testenv::deadlineMs(ms));
  auto since = std::chrono::steady_clock::now();
  px.clear();
  return clocktest::waitFor([&] {
    std::vector<uint32_t> now = boxPixels(testenv::grabScreen(display, "still.xwd"), box);
    if (now != px) {
      px = std::move(now);
      since = std::chrono::steady_clock::now();
      return false;
    }
    const bool painted = std::any_of(px.begin(), px.end(), [&](uint32_t c) { return c != px.front(); });
    return painted && std::chrono::steady_clock::now() - since >= span;
  }, limitMs);
}

// A locations file of bytes no reader makes sense of: the program opens with its message about it.
void writeDamagedLocations() {
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  std::string damaged;
  for (int i = 0; i < 3000; ++i) damaged += char((i * 7919) & 0xFF);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", damaged);
}

// Without a window manager, the first copy shows its message about a damaged locations file over
// its window; the window is then raised over the message and given the keys (as a click on it
// would). A second start brings the window forward with its message above it again, as the server
// stacks them, the message has the keys, and it shows again as it showed before it was covered.
TEST(ClockInstanceOnXvfb, ASecondStartBringsTheOpenMessageAboveTheWindow) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool") || !testenv::have("xwininfo"))
    GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
  const std::string program = clocktest::programPath("Kestrova8");
  writeDamagedLocations();
  testenv::TscreenWithManager screen(false);
  const std::string& display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string err = testenv::tempDir() + "message-stderr.txt";
  pid_t first = clocktest::spawn({program}, err, display);
  clocktest::Reap reapFirst{first};
  ASSERT_GT(first, 0);
  std::vector<unsigned long> windows;
  ASSERT_TRUE(clocktest::waitFor([&] { return (windows = shownWindows(display)).size() == 2; }, 45000))
      << "no window with its message; " << testenv::readFile(err);
  const unsigned long main = windows[0], message = windows[1];
  testenv::Stacking stack;
  ASSERT_TRUE(clocktest::waitFor([&] {
    stack = testenv::stacking(display);
    return stack.above(message, main) && stack.focus == message;
  }, 20000)) << "the message did not open above its window with the keys: " << stack.describe();
  // Its look once painted with the keys: shown before it is painted, it is its background alone.
  const platform::TRect box = shownBox(display, message);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(paintedAndStill(display, box, shown, 1000, 20000)) << "the message was never painted or never stood still";
  testenv::run(display, "xdotool windowraise " + std::to_string(main) + " windowfocus " + std::to_string(main));
  ASSERT_TRUE(clocktest::waitFor([&] {
    stack = testenv::stacking(display);
    return stack.above(main, message) && stack.focus == main;
  }, 10000)) << "the window did not cover its message and take the keys: " << stack.describe();

  pid_t second = clocktest::spawn({program}, testenv::tempDir() + "second-stderr.txt", display);
  clocktest::Reap reapSecond{second};
  int status = -1;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(second, 30000, status, cpu)) << "the second start did not end";
  second = 0;
  // Judged once the start has ended: it raised and gave the keys before it did.
  stack = testenv::stacking(display);
  EXPECT_TRUE(stack.above(message, main)) << "the message stays under its window: " << stack.describe();
  EXPECT_EQ(stack.focus, message) << "the message has not the keys: " << stack.describe();
  EXPECT_TRUE(clocktest::waitFor([&] { return boxPixels(testenv::grabScreen(display, "forward.xwd"), box) == shown; }, 10000))
      << "the message does not show as it did before its window covered it";
  // And it stays so: a message the first copy or a late request put under its window again a
  // moment after is not what the user is left with.
  EXPECT_TRUE(holds([&] {
    stack = testenv::stacking(display);
    return stack.above(message, main) && stack.focus == message;
  }, 2000)) << "the message went under its window again or lost the keys: " << stack.describe();
  endProgram(first);
}

// Under a window manager, a second start while that message is open leaves the message the active
// window, not the window under it: the manager's Alt+F4 then closes the message, where it went to
// the window and ended the program with its message unanswered. So whether the window was
// left active, minimised (the manager hides the message with it) or on another desktop: the message
// is then still the program's, though not shown, when the second start looks for it.
TEST(ClockInstanceOnXvfb, UnderAManagerASecondStartLeavesTheOpenMessageActive) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool") || !testenv::have("xwininfo") || !testenv::have("openbox") ||
      !testenv::have("xprop"))
    GTEST_SKIP() << "Xvfb, xdotool, xwininfo, openbox or xprop missing";
  const std::string program = clocktest::programPath("Kestrova8");
  struct Case {
    const char* how;
    const char* steps;  // xdotool's, %M the window, %D its message
    bool hidden;        // the window is not shown after them
  };
  const Case cases[] = {
      {"activated as a pager or task bar does", "windowactivate %M", false},
      {"minimised", "windowminimize %M", true},
      {"on another desktop", "set_num_desktops 2 set_desktop_for_window %M 1 set_desktop_for_window %D 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    writeDamagedLocations();
    testenv::TscreenWithManager screen(true);
    const std::string& display = screen.server().display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
    const std::string err = testenv::tempDir() + "message-stderr.txt";
    pid_t first = clocktest::spawn({program}, err, display);
    clocktest::Reap reapFirst{first};
    ASSERT_GT(first, 0);
    std::vector<unsigned long> windows;
    ASSERT_TRUE(clocktest::waitFor([&] { return (windows = shownWindows(display)).size() == 2; }, 45000))
        << "no window with its message; " << testenv::readFile(err);
    const unsigned long main = windows[0], message = windows[1];
    auto active = [&] {
      const std::string out = testenv::runCommand("DISPLAY=" + display + " xprop -root _NET_ACTIVE_WINDOW 2>/dev/null", nullptr);
      const size_t at = out.find("0x");
      return at == std::string::npos ? 0ul : std::strtoul(out.c_str() + at, nullptr, 16);
    };
    std::string steps = c.steps;
    for (const auto& [mark, id] : {std::pair{"%M", main}, std::pair{"%D", message}})
      for (size_t at; (at = steps.find(mark)) != std::string::npos;) steps.replace(at, 2, std::to_string(id));
    testenv::run(display, "xdotool " + steps);
    ASSERT_TRUE(clocktest::waitFor([&] {
      return c.hidden ? shownWindows(display).empty() : active() == main;
    }, 10000)) << (c.hidden ? "the window and its message still show" : "the window was never active");

    pid_t second = clocktest::spawn({program}, testenv::tempDir() + "second-stderr.txt", display);
    clocktest::Reap reapSecond{second};
    int status = -1;
    double cpu = 0;
    ASSERT_TRUE(clocktest::waitEnd(second, 30000, status, cpu)) << "the second start did not end";
    second = 0;
    unsigned long after = 0;
    ASSERT_TRUE(clocktest::waitFor([&] { return (after = active()) == message; }, 5000))
        << "the active window is " << after << ", the message " << message;
    // And stays so, for the keys a user presses a moment later.
    EXPECT_TRUE(holds([&] { return (after = active()) == message; }, 2000))
        << "the active window became " << after << ", the message " << message;
    testenv::run(display, "xdotool key alt+F4");
    EXPECT_TRUE(clocktest::waitFor([&] { return shownWindows(display).size() == 1; }, 10000))
        << "Alt+F4 left the message open";
    endProgram(first);
  }
}

// A window manager started after the program (none ran when it opened its window) adds no title
// bar of its own above the window's caption: it frames the window with nothing round it, where it
// stood.
TEST(ClockLateManagerOnXvfb, AManagerStartedLaterAddsNoSecondCaption) {
  if (!testenv::have("Xvfb") || !testenv::have("openbox") || !testenv::have("xwininfo") || !testenv::have("xprop"))
    GTEST_SKIP() << "Xvfb, openbox, xwininfo or xprop missing";
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n\r\n" +
                         std::string(clocktest::shippedLocations()).substr(13));
  testenv::TscreenWithManager screen(false);
  const std::string& display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string err = testenv::tempDir() + "late-stderr.txt";
  pid_t pid = clocktest::spawn({clocktest::programPath("Kestrova8")}, err, display);
  clocktest::Reap reap{pid};
  ASSERT_GT(pid, 0);
  std::vector<unsigned long> windows;
  ASSERT_TRUE(clocktest::waitFor([&] { return (windows = shownWindows(display)).size() == 1; }, 45000)) << testenv::readFile(err);
  platform::TRect before;
  ASSERT_TRUE(clocktest::waitFor([&] {
    const platform::TRect now = shownBox(display, windows[0]);
    const bool still = !now.isEmpty() && now == before;
    before = now;
    return still;
  }, 20000)) << "the window did not settle";
  pid_t manager = clocktest::spawn({"openbox", "--sm-disable"}, testenv::tempDir() + "openbox-stderr.txt", display);
  clocktest::Reap reapManager{manager};
  ASSERT_GT(manager, 0);
  std::string extents;
  ASSERT_TRUE(clocktest::waitFor([&] {
    extents = testenv::runCommand("DISPLAY=" + display + " xprop -id " + std::to_string(windows[0]) + " _NET_FRAME_EXTENTS", nullptr);
    return extents.find(" = ") != std::string::npos;
  }, 20000)) << "the manager did not take the window on";
  EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos) << extents;
  // The manager's work area comes as a change of the screen, which the window answers by being
  // placed and maximised again: judged once that has settled.
  platform::TRect after;
  EXPECT_TRUE(clocktest::waitFor([&] { return (after = shownBox(display, windows[0])) == before; }, 10000))
      << "the window stands at " << after.Left << "," << after.Top << " " << after.width() << "x" << after.height()
      << " where it stood at " << before.Left << "," << before.Top << " " << before.width() << "x" << before.height();
  testenv::endChild(manager);
  manager = 0;
  endProgram(pid);
}
}  // namespace
