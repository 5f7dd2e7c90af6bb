// System services and delayed events (os_system.h).
#include "core/os_system.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "core/TDelayedEvent.h"
#include "core/Tyo.h"
#include "core/r_fileBase.h"
#include "platform/controls.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------
// TDelayedEvent

namespace {
// Pending delayed events by serial number: a restart through a stale number finds nothing.
std::map<uint64_t, TDelayedEvent*>& pendingEvents() {
  // A function-local static is built on first use, so events made during static initialisation
  // still find the registry. It holds every event whose timer has not yet fired.
  static std::map<uint64_t, TDelayedEvent*> m;
  return m;
}
// Serials start at 1 and only go up, so 0 never names an event and a finished event's number is
// never handed out again.
uint64_t nextSerial = 1;
}  // namespace

// Each event puts itself in the registry and arms its timer. It then owns itself: it is deleted
// only by doTimer or by cancel, so it must be created with new.
TDelayedEvent::TDelayedEvent(uint32_t interval, TDelayedHandler event) : fevent(std::move(event)), finterval(interval) {
  logging = true;
  log("TdelayedEvent create");
  fserial = nextSerial++;
  pendingEvents()[fserial] = this;
  ftimer = desktop().setTimer(interval, [this] { doTimer(); });
}

TDelayedEvent::~TDelayedEvent() {
  pendingEvents().erase(fserial);
  // A zero ftimer means the timer has already fired. The hasDesktop check skips killTimer when the
  // desktop is gone, for example when the program shuts down.
  if (ftimer != 0 && hasDesktop()) desktop().killTimer(0, ftimer);
}

bool TDelayedEvent::restart() {
  // After doTimer clears ftimer there is nothing left to re-arm, so the call reports false.
  if (ftimer == 0) return false;
  desktop().killTimer(0, ftimer);
  // The full interval counts again from now. For example, with a 500 ms event restarted 400 ms in,
  // the handler runs 900 ms after creation.
  ftimer = desktop().setTimer(finterval, [this] { doTimer(); });
  return true;
}

bool TDelayedEvent::restart(uint64_t id) {
  auto it = pendingEvents().find(id);
  // The serial is looked up before anything is touched, so a number whose event already fired or
  // was cancelled gives false and does nothing.
  return it != pendingEvents().end() && it->second->restart();
}

bool TDelayedEvent::pending(uint64_t id) { return pendingEvents().count(id) > 0; }

bool TDelayedEvent::cancel(uint64_t id) {
  auto it = pendingEvents().find(id);
  if (it == pendingEvents().end()) return false;
  delete it->second;  // its destructor takes it off the list and stops its timer
  return true;
}

// Killing the timer and leaving the registry come before the handler runs. As a result, a restart
// or cancel on this event's own number from inside the handler finds nothing and cannot delete it
// twice.
void TDelayedEvent::doTimer() {
  setproc("doTimer");
  desktop().killTimer(0, ftimer);
  ftimer = 0;
  pendingEvents().erase(fserial);
  const std::string keyText = key.empty() ? std::string() : " key=" + key;
  if (fevent) {
    try {
      log("TdelayedEvent trigger event" + (sender ? " " + sender->className() : std::string()) + keyText);
      // The handler gets the sender that was set on the event, or the event itself when none was
      // set.
      fevent(sender ? sender : this);
      log("TdelayedEvent event over");
    } catch (...) {
      log("TdelayedEvent failed " + (sender ? sender->className() : std::string("no sender")) + keyText);
    }
  }
  setproc("");
  delete this;
}

// ---------------------------------------------------------------------------------------------
// Sounds, addresses and programs

void TosSystem::sound(int32_t choice) {
  // When os is null, sounds still play, but from a path with no resource folder in front.
  if (os && os->nosounds) return;
  if (choice == sound_illegal) {
    beep();
    return;
  }
  static const std::map<int32_t, const char*> names = {
      {sound_snap, "sound_snap"}, {sound_delete, "sound_delete"}, {sound_tada, "sound_tada"},
      {sound_minibeep, "sound_minibeep"}, {sound_tap, "sound_tap"}, {sound_backup, "sound_backup"},
      {sound_bigdelete, "sound_bigdelete"}};
  auto it = names.find(choice);
  // An unknown choice falls back to the beep file. For example, sound_tap becomes resourcedir +
  // "sound_tap.wav".
  const std::string file = (os ? os->resourcedir : std::string()) + (it != names.end() ? it->second : "sound_beep") + ".wav";
  // A missing file or a failed playback falls back to the system beep.
  if (!r_fileBase::FileExists(file) || !playSound(file, false)) beep();
}

void TosSystem::gotoWeb(std::string const& base, std::string const& page) {
  std::string b = base;
  if (b.rfind("file", 0) == 0) {
    // file:///home/x/a%20b.htm#part → /home/x/a b.htm; a drive path (file:///C:/...) keeps no
    // leading slash.
    b = b.size() >= 7 && b.compare(0, 7, "file://") == 0 ? b.substr(7) : b.substr(4);
    // For example, "/C:/x" becomes "C:/x". A path like "/home" is left as it is, because its third
    // character is not ':'.
    if (b.size() >= 3 && b[0] == '/' && b[2] == ':') b = b.substr(1);
    // %20 is the only escape that is decoded.
    for (size_t p; (p = b.find("%20")) != std::string::npos;) b.replace(p, 3, " ");
    if (auto h = b.find('#'); h != std::string::npos) b = b.substr(0, h);
  }
  openAddress(b + page);
}

void TosSystem::Launch(std::string const& exeName, std::string const& commandLine, bool hidden) {
  // Our own programs are asked to show no window; any other cannot be asked, and is started
  // without waiting for its window.
  if (hidden && !isOwnProgram(exeName) && os)
    os->log("Launch: " + exeName + " is not one of our programs and cannot be asked to start hidden");
  launch(exeName, splitCommandLine(commandLine), hidden ? StartWindow::Hidden : StartWindow::Normal);
}

void TosSystem::ReStart(std::string const& commandLine) {
  // The new instance is started before this one terminates.
  launch(exePath(), splitCommandLine(commandLine));
  Application().Terminate();
}

void TosSystem::setTopic(std::string const& v) {
  ftopic = v;
  if (onHelpTopic) onHelpTopic(os);
}

// ---------------------------------------------------------------------------------------------
// Messages and input

void TosSystem::ClearNull() { desktop().removeOneDroppable(); }

bool TosSystem::abort() {
  // The flag is sticky: once Escape is seen, abort keeps returning true until setabort(false).
  fabort = fabort || desktop().asyncKeyState(VK_ESCAPE) != 0;
  return fabort;
}

// setabort(false) leaves the flag set while Escape is still held down.
void TosSystem::setabort(bool v) { fabort = v ? true : desktop().keyDown(VK_ESCAPE); }

bool TosSystem::absorbMouseUp(HWND win, uint32_t limitMs) {
  TDesktop& d = desktop();
  const uint32_t start = d.now();
  for (;;) {
    TMsg m;
    // The release message is removed from the queue, so the window never receives it.
    if (d.peekMessage(m, true, win, WM_LBUTTONUP, WM_LBUTTONUP)) return true;
    // The button is already up and its release is not queued: there is nothing to wait for.
    if (!d.keyDown(VK_LBUTTON)) return false;
    // The unsigned subtraction stays correct when the tick counter wraps around.
    const uint32_t spent = d.now() - start;
    if (spent >= limitMs) return false;
    // Each wait lasts at most 100 ms, so the button state is checked again at least that often.
    d.idle(std::min<uint32_t>(limitMs - spent, 100));
  }
}

void TosSystem::toScreen(HWND win, int& x, int& y) {
  const TPoint p = desktop().clientToScreen(win, {x, y});
  x = p.X;
  y = p.Y;
}

bool TosSystem::isMouseButtonDown() const { return desktop().keyDown(VK_LBUTTON); }
bool TosSystem::isShiftKeyDown() const { return desktop().keyDown(VK_SHIFT); }
bool TosSystem::isControlKeyDown() const { return desktop().keyDown(VK_CONTROL); }
bool TosSystem::isAltKeyDown() const { return desktop().keyDown(VK_MENU); }

bool TosSystem::isEditActive() const {
  TWinControl* c = FindControl(desktop().focus());
  return c && c->isEditControl();
}

bool TosSystem::checkmenu() {
  const uint32_t now = desktop().now();
  // Every call records its time, so a steady run of calls 150 ms apart keeps returning false. Only
  // a gap of more than 200 ms since the last call gives true.
  const bool ok = now - menuTickcount > 200;
  menuTickcount = now;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Waits and delayed calls

void TosSystem::delay(uint32_t ms) {
  TDesktop& d = desktop();
  const uint32_t start = d.now();
  for (;;) {
    // Windows repaint meanwhile; input and timers stay queued for the loop after the wait.
    TMsg m;
    while (d.peekMessage(m, true, 0, WM_PAINT, WM_PAINT)) d.dispatchMessage(m);
    const uint32_t spent = d.now() - start;
    if (spent >= ms) return;
    // The wait is measured again after waking, so input that arrives early only starts another
    // turn of the loop.
    d.waitInput(ms - spent);  // sleeps until input comes or the time is up; never spins
  }
}

// Nothing is returned: the event deletes itself once it fires.
void TosSystem::delay(uint32_t ms, TDelayedHandler event) { new TDelayedEvent(ms, std::move(event)); }

void TosSystem::delay(uint32_t ms, TDelayedHandler event, std::string const& logHint) {
  auto* e = new TDelayedEvent(ms, std::move(event));
  // The hint is added as " key=..." to the event's log lines.
  e->key = logHint;
}

void TosSystem::delay(uint32_t ms, TDelayedHandler event, TtrailSource* sender) {
  auto* e = new TDelayedEvent(ms, std::move(event));
  e->sender = sender;
}

void TosSystem::delay(uint32_t ms, TDelayedHandler event, TtrailSource* sender, std::string const& logHint) {
  auto* e = new TDelayedEvent(ms, std::move(event));
  e->sender = sender;
  e->key = logHint;
}

// ---------------------------------------------------------------------------------------------
// System information

bool TosSystem::windowsServices(TStringList& list) {
  std::vector<std::string> names;
  if (!platform::systemServices(names)) return false;
  for (const std::string& n : names) list.add(n);
  return true;
}

void TosSystem::MemoryStatus(uint32_t& totalMb, uint32_t& usedMb) {
  // The file gives its values in kB. If it cannot be read, both results are 0.
  std::ifstream f("/proc/meminfo");
  std::string line;
  uint64_t totalKb = 0, availKb = 0;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string name;
    uint64_t v = 0;
    s >> name >> v;
    if (name == "MemTotal:") totalKb = v;
    if (name == "MemAvailable:") availKb = v;
  }
  totalMb = static_cast<uint32_t>(totalKb / 1024);
  // The min keeps the subtraction from underflowing if MemAvailable is larger than MemTotal.
  usedMb = static_cast<uint32_t>((totalKb - std::min(availKb, totalKb)) / 1024);
}
