// System services of `os` on the headless desktop and its injected clock: delayed events,
// waits that never spin, key states, sounds and addresses (recorded, not played or opened).
#include "core/os_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/TDelayedEvent.h"
#include "core/r_base.h"
#include "core/r_log.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows.h"
#include "tests/support/testenv.h"
#include "tests/support/headless_os.h"

namespace {
using namespace platform;

// Each test runs on the headless desktop with its injected clock. The recorded list gathers what
// sounds, address openings and launches would have done, as text lines that the tests compare
// exactly.
class Services : public testenv::HeadlessOsTest {
 protected:
  void SetUp() override {
    HeadlessOsTest::SetUp();
    // Emptied after the base setup, so the exact vectors compared in the tests hold only their own
    // entries and nothing left from setup.
    recorded().clear();
  }
  // Runs the loop until the fake clock has moved ms on.
  void runFor(uint32_t ms) {
    const uint32_t end = desktop().now() + ms;
    // The signed difference stays right when the 32-bit millisecond clock wraps: with now
    // 0xFFFFFF00 and ms 0x200, end is 0x100 and end − now is 0x200, still positive.
    while (static_cast<int32_t>(end - desktop().now()) > 0) {
      // When nothing was waiting, idle is asked for no more than the span left until end.
      if (!desktop().processOne()) desktop().idle(end - desktop().now());
    }
    // The loop stops as soon as the clock reaches end, so this dispatches what fell due exactly
    // then; runFor(1) in the first test depends on it to run the event due at 300 ms.
    desktop().processMessages();
  }
  // Counts log lines that contain text, each line at most once; it gives 0 when there is no log
  // object or it has no lines.
  int logLines(std::string const& text) {
    int n = 0;
    if (logObject && logObject->lines())
      for (auto const& l : logObject->lines()->lines()) n += l.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(Services, DelayedEventRunsOnceAfterItsIntervalWithItselfAsSender) {
  int runs = 0;
  std::string seen;
  os->delay(300, [&](TtrailSource* s) {
    ++runs;
    seen = s->className();  // the object frees itself after the event
  });
  EXPECT_EQ(runs, 0);  // never inside the call that makes it
  // 299 ms and then 1 more: the event fires at 300 ms exactly, not before.
  runFor(299);
  EXPECT_EQ(runs, 0);
  runFor(1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen, "TDelayedEvent");
  // Another 2000 ms bring no second run, so the event fires only once.
  runFor(2000);
  EXPECT_EQ(runs, 1);
}

TEST_F(Services, ZeroIntervalRunsOnTheNextTurnOfTheLoop) {
  int runs = 0;
  // The sender os and the key "zero" are what the log line checked below names, as Tos and
  // key=zero.
  os->delay(0, [&](TtrailSource*) { ++runs; }, os, "zero");
  EXPECT_EQ(runs, 0);
  const uint32_t start = desktop().now();
  desktop().processMessages();
  EXPECT_EQ(runs, 1);
  // The event was run by the loop alone, with the clock unmoved.
  EXPECT_EQ(desktop().now(), start);
  EXPECT_EQ(logLines("TdelayedEvent trigger event Tos key=zero"), 1);
}

TEST_F(Services, RestartPostponesAndAStaleRestartTouchesNothing) {
  int runs = 0;
  // No delete follows: as the first test shows, the event frees itself once it has fired, and its
  // serial is kept so it can still be named after that.
  auto* e = new TDelayedEvent(500, [&](TtrailSource*) { ++runs; });
  const uint64_t id = e->serial();
  runFor(100);
  // The restart at 100 ms starts the 500 ms interval again from now, and the one at 200 ms does
  // the same, so the event falls due at 700 ms.
  EXPECT_TRUE(TDelayedEvent::restart(id));
  runFor(100);
  EXPECT_TRUE(TDelayedEvent::restart(id));
  // 200 + 499 = 699 ms, one short of due.
  runFor(499);
  EXPECT_EQ(runs, 0);
  runFor(1);  // 500 ms after the second restart
  EXPECT_EQ(runs, 1);
  // After firing, the serial names no live event, so pending and restart both answer false.
  EXPECT_FALSE(TDelayedEvent::pending(id));
  EXPECT_FALSE(TDelayedEvent::restart(id));  // the object is gone: nothing is touched
}

TEST_F(Services, ARaisingEventIsLoggedOnceAndStillFreed) {
  // The three-argument form has no sender, so the log line names "no sender" together with key k1.
  os->delay(10, [](TtrailSource*) { throw std::runtime_error("boom"); }, "k1");
  // 20 ms passes the 10 ms interval, so the callback has thrown by the time the log is read.
  runFor(20);
  EXPECT_EQ(logLines("TdelayedEvent failed no sender key=k1"), 1);
  EXPECT_EQ(logLines("TdelayedEvent event over"), 0);
}

TEST_F(Services, DelayWaitsWithoutSpinningAndLeavesTimersForLater) {
  int runs = 0;
  os->delay(50, [&](TtrailSource*) { ++runs; });
  const uint32_t start = desktop().now();
  // Without a callback, delay blocks the caller for the given time.
  os->delay(200);
  EXPECT_EQ(desktop().now() - start, 200u);  // one sleep in the backend, no tick counting
  EXPECT_EQ(runs, 0);                        // the delayed event due meanwhile runs afterwards
  desktop().processMessages();
  EXPECT_EQ(runs, 1);
}

TEST_F(Services, AbsorbingAMouseUpNeverBlocksForEver) {
  TForm f;
  f.SetBounds(0, 0, 100, 100);
  f.Show();
  const HWND h = f.Handle();
  TInputEvent down;
  down.kind = TInputEvent::ButtonDown;
  down.form = h;
  TInputEvent up = down;
  up.kind = TInputEvent::ButtonUp;
  // The press is processed first so the button counts as held, and the release is queued 30 ms
  // ahead for absorbMouseUp to wait for.
  hb->inject(down);
  desktop().processMessages();
  hb->injectAt(desktop().now() + 30, up);
  // It waits for the release and takes it, so peekMessage afterwards finds no WM_LBUTTONUP for the
  // form.
  EXPECT_TRUE(os->absorbMouseUp(h));
  TMsg m;
  EXPECT_FALSE(desktop().peekMessage(m, false, h, WM_LBUTTONUP, WM_LBUTTONUP));
  // Button already up: nothing to wait for. Button held and never released: the limit ends it.
  EXPECT_FALSE(os->absorbMouseUp(h));
  hb->inject(down);
  desktop().processMessages();
  const uint32_t start = desktop().now();
  // With a limit of 1000 and no release, it gives up and returns false once 1000 fake milliseconds
  // have passed.
  EXPECT_FALSE(os->absorbMouseUp(h, 1000));
  EXPECT_EQ(desktop().now() - start, 1000u);
}

TEST_F(Services, AbortFollowsEscape) {
  TForm f;
  f.Show();
  TInputEvent esc;
  esc.kind = TInputEvent::KeyDown;
  esc.form = f.Handle();
  esc.key = VK_ESCAPE;
  // Abort follows the held state of Escape as read from processed key messages, and
  // setabort(false) clears it only once Escape is up.
  EXPECT_FALSE(os->abort());
  hb->inject(esc);
  desktop().processMessages();
  EXPECT_TRUE(os->abort());
  os->setabort(false);  // Esc still held: it stays set
  EXPECT_TRUE(os->abort());
  esc.kind = TInputEvent::KeyUp;
  hb->inject(esc);
  desktop().processMessages();
  os->setabort(false);
  EXPECT_FALSE(os->abort());
}

TEST_F(Services, CheckmenuRefusesASecondCallWithin200Ms) {
  // The clock is moved on 1000 ms first, so the first call does not fall within 200 ms of clock
  // zero.
  hb->advance(1000);
  EXPECT_TRUE(os->checkmenu());
  hb->advance(150);
  EXPECT_FALSE(os->checkmenu());
  // The calls come at 1000, 1150 and 1351 ms. The third is 351 ms after the accepted call and 201
  // ms after the refused one, past 200 either way.
  hb->advance(201);
  EXPECT_TRUE(os->checkmenu());
}

TEST_F(Services, SoundsPlayTheirFilesOrTheBeep) {
  // resourcedir ends in a slash because the recorded lines append file names to it directly.
  os->resourcedir = testenv::tempDir() + "res/";
  testenv::writeFile("res/sound_beep.wav", "RIFF");
  testenv::writeFile("res/sound_snap.wav", "RIFF");
  // Traced against the list below: 0 and 9 give a plain beep, sound_illegal an async beep,
  // sound_snap its own file, and sound_tada, which has no file, an async beep. With nosounds set
  // the last call adds nothing, so six calls give five entries.
  os->sound(0);
  os->sound(9);
  os->sound(sound_illegal);
  os->sound(sound_snap);
  os->sound(sound_tada);  // no file: the beep
  os->nosounds = true;
  os->sound(sound_snap);
  const std::string r = os->resourcedir;
  EXPECT_EQ(recorded(), (std::vector<std::string>{"sound " + r + "sound_beep.wav", "sound " + r + "sound_beep.wav",
                                                  "sound async " + r + "sound_beep.wav", "sound " + r + "sound_snap.wav",
                                                  "sound async " + r + "sound_beep.wav"}));
}

TEST_F(Services, FileAddressesBecomePaths) {
  struct Case {
    const char* base;
    const char* page;
    const char* opened;
  } cases[] = {
      {"file:///home/me/My%20File.htm#part", "", "open /home/me/My File.htm"},
      {"file:///C:/Docs/My%20File.htm#part", "", "open C:/Docs/My File.htm"},
      {"https://example.org/", "a.htm", "open https://example.org/a.htm"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.base);
    recorded().clear();
    // Each file address is opened as a path: %20 becomes a blank, the #part is dropped, and a
    // drive letter loses the slash in front of it. The https base is joined with the page.
    os->gotoWeb(c.base, c.page);
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0], c.opened);
  }
  recorded().clear();
  // The quotes group words in the arguments and are not kept in what is launched.
  os->Launch("clock", "wall \"two words\"", false);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"launch clock wall two words"}));
}

TEST_F(Services, LaunchAsksOnlyOurOwnProgramsToStartHidden) {
  // Counts over the whole log, so the 1 below means only the second launch wrote the line.
  auto cannotBeAsked = [this] { return logLines("cannot be asked to start hidden"); };
  recorded().clear();
  const std::string ours = platform::exePath();  // a program of our own folder
  os->Launch(ours, "wall", true);
  EXPECT_EQ(cannotBeAsked(), 0);
  os->Launch("clock", "wall", true);  // not one of ours
  EXPECT_EQ(cannotBeAsked(), 1);
  // Both are launched hidden; only the log line tells them apart.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"launch " + ours + " wall (hidden)", "launch clock wall (hidden)"}));
}

TEST_F(Services, ClearNullKeepsGestureEnds) {
  TForm f;
  f.Show();
  f.Update();
  TInputEvent e;
  e.form = f.Handle();
  e.kind = TInputEvent::MouseMove;
  hb->inject(e);
  e.kind = TInputEvent::ButtonUp;
  hb->inject(e);
  // After both calls the first message left is the button-up: the move injected before it no
  // longer comes first, and the second call does not take the release away.
  os->ClearNull();
  os->ClearNull();
  TMsg m;
  ASSERT_TRUE(desktop().peekMessage(m, true));
  EXPECT_EQ(m.message, WM_LBUTTONUP);
}

}  // namespace

namespace {
// systemd's services from its unit folders, below a root of the test's own.
TEST_F(Services, ServicesAreSystemdsUnitsByDescription) {
  const std::string root = testenv::tempDir() + "/sysroot/";
  struct File { const char* path; const char* text; } files[] = {
      {"usr/lib/systemd/system/a.service", "[Unit]\nDescription=Alpha daemon\n\n[Service]\nExecStart=/bin/a\n"},
      {"usr/lib/systemd/system/b.service", "[Unit]\nDescription=B from the vendor\n"},
      {"etc/systemd/system/b.service", "[Unit]\nDescription=B as set here\n"},
      {"lib/systemd/system/d.service", "[Service]\nExecStart=/bin/d\n"},
      {"usr/lib/systemd/system/getty@.service", "[Unit]\nDescription=a template\n"},
      {"usr/lib/systemd/system/masked.service", "[Unit]\nDescription=masked\n"},
      {"usr/lib/systemd/system/emptied.service", "[Unit]\nDescription=emptied\n"},
      {"etc/systemd/system/emptied.service", ""},
      {"usr/lib/systemd/system/x.socket", "[Unit]\nDescription=a socket\n"},
  };
  for (const File& f : files) testenv::writeFile("sysroot/" + std::string(f.path), f.text);
  // A unit linked to /dev/null is masked, and the link in etc to a.service is an alias of it; both
  // are expected to be missing from the list.
  std::filesystem::create_symlink("/dev/null", root + "etc/systemd/system/masked.service");
  std::filesystem::create_symlink(root + "usr/lib/systemd/system/a.service", root + "etc/systemd/system/alias.service");
  setSystemRootForTesting(root);

  TStringList list;
  list.add("kept");
  // Until run/systemd/system exists under the root, the call answers false and leaves the list as
  // it was.
  EXPECT_FALSE(os->windowsServices(list));  // systemd is not running there yet
  EXPECT_EQ(list.count(), 1);

  std::filesystem::create_directories(root + "run/systemd/system");
  EXPECT_TRUE(os->windowsServices(list));
  std::vector<std::string> got;
  for (int i = 0; i < list.count(); ++i) got.push_back(list[i]);
  // The units are appended after the entry already there. etc's b.service wins over the vendor's,
  // and a unit without a Description is listed by its name. The template, the masked unit, the
  // emptied one, the alias and the socket do not appear.
  EXPECT_EQ(got, (std::vector<std::string>{"kept", "Alpha daemon", "B as set here", "d"}));
  setSystemRootForTesting("");
}
}  // namespace
