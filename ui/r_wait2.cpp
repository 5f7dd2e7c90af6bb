// The busy window of r_wait2.h: the frame drawing, the painter thread with its hold, and the
// panel with the module's wait routines.
// The painter shares one TwaitFrameState with the interface thread under one mutex; holding it
// lets it finish the frame it paints and park on a condition variable, never stops it mid-way.
#include "ui/r_wait2.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/r_log.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "ui/r_baseForm.h"

using namespace platform;

// Null until the first wait that has a main form or ownerWin; every routine below tests it before
// use, and ensureWindow replaces it when its parent goes.
TwaitWin* ww = nullptr;
bool forceShowPercent = false;
TWinControl* ownerWin = nullptr;
TWinControl* hostwin = nullptr;
std::function<void(TtrailSource*)> waitNotify;
bool showAbort = false;
// Read by the painter at each pause, so a change takes effect from the next frame without
// restarting the thread.
uint32_t waitFramePause = 200;

namespace {
constexpr TColor kWhite = 0xFFFFFF;
constexpr const char* kAbortText = "Press \"Esc\" to abort";

// The caller owns the returned font. As in a LOGFONT, a negative height asks for the character
// height in pixels rather than the cell height.
HFONT painterFont(std::string const& face, int pixels) {
  TLogFont lf;
  lf.height = -pixels;
  lf.weight = FW_NORMAL;
  lf.clipPrecision = CLIP_LH_ANGLES;
  lf.quality = ANTIALIASED_QUALITY;
  lf.pitchAndFamily = 4;
  lf.faceName = face;
  return CreateFontIndirect(lf);
}

// Empty text costs nothing; otherwise a temporary device context measures the text in the given
// font.
int textWidth(HFONT const& font, std::string const& text) {
  if (text.empty()) return 0;
  TDeviceContext dc;
  dc.selectFont(font);
  return dc.textExtent(text).cx;
}

// Used both to paint and to size the panel in start, so the panel is sized for the text the
// painter draws. With an empty caption2 and showAbort set, the abort line appears.
std::string effectiveSubCaption(TwaitFrameState const& s) {
  return s.caption2.empty() && s.showAbort ? std::string(kAbortText) : s.caption2;
}

// The primary display's size, where the window is centred when it has no host.
TSize screenSize() {
  // Falls back to 1920 by 1080 when no display is marked primary.
  for (TDisplay const& d : desktop().backend().displays())
    if (d.primary) return {d.box.width(), d.box.height()};
  return {1920, 1080};
}

TWinControl* mainForm() { return baseform; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Frames

TwaitFrame::TwaitFrame(std::string const& fontname)
    : ffont1(painterFont(fontname, 13)), ffont2(painterFont(fontname, 11)) {}

// Cleared first, so a set of any size but five leaves no sprite and paint draws the plain bar.
void TwaitFrame::setSprite(std::vector<std::unique_ptr<TrawBitmap24>> frames) {
  fsprite.clear();
  if (frames.size() == 5) fsprite = std::move(frames);
}

// Width 500 gives 10..490, which is 480 wide, so Right becomes 250+200=450 and Left becomes 50.
// Width 300 keeps 10..290.
TRect TwaitFrame::barBox(int width) {
  TRect bar = Rect(10, 50, width - 10, 64);
  if (bar.width() > 400) {
    bar.Right = width / 2 + 200;
    bar.Left = bar.Right - 400;
  }
  return bar;
}

void TwaitFrame::paint(TwaitFrameState const& s, int cnt) {
  // A zero size is raised to 1; the buffer is reallocated only when the size changes.
  const int w = std::max(s.width, 1), h = std::max(s.height, 1);
  if (frb.width() != w || frb.height() != h) frb.setsize(w, h);
  TDeviceContext& dc = frb.dc();
  dc.fillRect(Rect(0, 0, w, h), solidBrush(kGround));
  dc.setBkMode(BkMode::Transparent);
  dc.setTextAlign(TA_CENTER | TA_TOP);
  const int mid = w / 2;

  // A negative percent hides the bar, and NaN draws it full.
  if (s.withPercent && (s.percent >= 0 || std::isnan(s.percent))) {
    const TRect bar = barBox(w);
    dc.fillRect(bar, solidBrush(0));
    // isnan is tested first because every comparison with NaN is false.
    const double pc = std::isnan(s.percent) || s.percent > 100 ? 100.0 : s.percent;
    if (pc > 0) {
      if (hasSprite()) {
        // cnt%5 cycles the five sprite frames. With a 400-wide bar, a 20-wide sprite and 50%,
        // pos=Round32(420*0.5)=210 and left=bar.Left+190, so at 0% the sprite lies wholly left of
        // the bar and at 100% it starts at bar.Right.
        TrawBitmap24& sp = *fsprite[static_cast<size_t>(cnt % 5)];
        const int pos = Round32((bar.width() + sp.width()) * pc / 100.0);
        const int left = bar.Left + pos - sp.width();
        Tbgr c;
        for (int r = 0; r < sp.height(); ++r)
          for (int col = 0; col < sp.width(); ++col) {
            const int x = left + col;
            // Columns outside the bar are skipped, so the sprite slides in and out clipped to the
            // bar.
            if (x < bar.Left || x > bar.Right) continue;
            sp.getPixel(col, r, c);
            frb.setPixel(x, bar.Top + r, c);
          }
      } else {
        dc.fillRect(Rect(bar.Left, bar.Top, bar.Left + Round32(bar.width() * pc / 100.0), bar.Bottom),
                    solidBrush(kBar));
      }
    }
    dc.selectFont(ffont1);
    dc.setTextColor(kWhite);
    // Rounded, so 99.6 reads 100%.
    dc.textOut(mid, bar.Bottom + 2, std::to_string(Round32(pc)) + "%");
  }

  if (!s.caption.empty()) {
    dc.selectFont(ffont1);
    dc.setTextColor(kWhite);
    dc.textOut(mid, 6, s.caption);
    const int half = dc.textExtent(s.caption).cx / 2;
    // From 0 to 9 dots spaced 4 pixels after the caption's end; the row grows by one each frame
    // and restarts every ten frames.
    for (int i = 1; i <= cnt % 10; ++i) dc.setPixel(mid + half + 4 * i, 18, kWhite);
    const std::string sub = effectiveSubCaption(s);
    if (!sub.empty()) {
      dc.selectFont(ffont2);
      dc.setTextColor(kSubCaption);
      dc.textOut(mid, 24, sub);
    }
  } else {
    dc.setBrush(solidBrush(kWhite));
    dc.setPen(makePen(PenStyle::Solid, 1, kWhite));
    // Without a caption, from 0 to 14 dots run along the bottom edge, with the same cycling.
    for (int i = 1; i <= cnt % 15; ++i) {
      const int x = 12 * i + 10, y = h - 20;
      dc.ellipse(x - 1, y - 1, x + 2, y + 2);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The painter

TwaitThread::TwaitThread(std::string const& fontname, TthreadView* view, std::function<void()> onTenth)
    : fframe(fontname), fview(view), fonTenth(std::move(onTenth)) {
  // Started last, after every member it touches exists (fthread is declared last). fheld starts
  // true, so run parks at once until the first release.
  fthread = std::thread([this] { run(); });
}

TwaitThread::~TwaitThread() { finish(); }

// The lock is held except while painting and during onTenth. State is copied under it, so the
// interface thread may change it mid-frame.
void TwaitThread::run() {
  std::unique_lock<std::mutex> lock(fmu);
  while (!fend) {
    if (fheld) {
      // Tells a waiting hold() that the painter now sits idle.
      fparked = true;
      fparkedCv.notify_all();
      fwake.wait(lock, [this] { return !fheld || fend; });
      fparked = false;
      continue;
    }
    // A snapshot, so the frame is drawn from one consistent state.
    const TwaitFrameState s = fstate;
    const int cnt = fcnt;
    lock.unlock();
    fframe.paint(s, cnt);
    if (fview) fview->present(fframe.buffer().bitmap());
    lock.lock();
    // Counted after the frame is presented; this wakes waitFrames callers.
    ++fcnt;
    fframeCv.notify_all();
    if (fcnt % 10 == 0 && fonTenth) {
      // The callback runs unlocked, so it may itself take the lock (for example through change).
      lock.unlock();
      fonTenth();
      lock.lock();
    }
    // A timed wait, ended early by a hold or the end: the pause costs no processor time.
    fwake.wait_for(lock, std::chrono::milliseconds(waitFramePause), [this] { return fheld || fend; });
  }
  // Set on the way out, so a hold racing with finish still returns.
  fparked = true;
  fparkedCv.notify_all();
}

// The painter checks fheld only between frames, so hold returns after the current frame is
// finished and presented. The interface thread calls it: on the painter's own thread it would wait
// for itself.
void TwaitThread::hold() {
  std::unique_lock<std::mutex> lock(fmu);
  fheld = true;
  fwake.notify_all();
  fparkedCv.wait(lock, [this] { return fparked || fend; });
}

// Does nothing when not held, so extra releases are harmless.
void TwaitThread::release() {
  std::lock_guard<std::mutex> lock(fmu);
  if (!fheld) return;
  fheld = false;
  fwake.notify_all();
}

bool TwaitThread::isHeld() const {
  std::lock_guard<std::mutex> lock(fmu);
  return fheld;
}

// f runs under the non-recursive mutex, so it must not call any other TwaitThread method.
void TwaitThread::change(std::function<void(TwaitFrameState&)> const& f) {
  std::lock_guard<std::mutex> lock(fmu);
  f(fstate);
}

TwaitFrameState TwaitThread::state() const {
  std::lock_guard<std::mutex> lock(fmu);
  return fstate;
}

// Wakes run from either of its waits. The joinable test makes a second call return at once.
void TwaitThread::finish() {
  {
    std::lock_guard<std::mutex> lock(fmu);
    fend = true;
    fwake.notify_all();
  }
  if (fthread.joinable()) fthread.join();
}

int TwaitThread::frames() const {
  std::lock_guard<std::mutex> lock(fmu);
  return fcnt;
}

// True at once if n frames are already counted; false if the timeout passes first.
bool TwaitThread::waitFrames(int n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(fmu);
  return fframeCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return fcnt >= n; });
}

// ---------------------------------------------------------------------------------------------
// The panel

TwaitWin::TwaitWin(TWinControl* parent) : TQYcontrol(parent), fowner(parent) {
  // Shown only by start: a window made by a wait without caption stays out of sight.
  Hide();
  // Kept so parentAlive can later ask the desktop whether that window still exists.
  fownerHandle = parent ? parent->Handle() : 0;
  fshowPercent = forceShowPercent;
  const TSize screen = screenSize();
  // Provisional bounds; start sizes and places the panel again.
  SetBounds((screen.cx - 500) / 2, (screen.cy - 100) / 3, 500, 100);
  TDesktop* d = &desktop();
  const HWND form = d->topLevel(Handle());
  // Created in the top-level form. Without it the painter still paints but presents nothing.
  fview = d->backend().createThreadView(form);
  if (!fview) log("wait: no window for the painter");
  const HWND self = Handle();
  // The painter's post: thread-safe, and dropped later when the window has gone.
  wt = std::make_unique<TwaitThread>(os ? os->fontname() : std::string("DejaVu Sans"), fview.get(),
                                     [d, self] { d->postMessage(self, WM_USER); });
  wt->change([](TwaitFrameState& s) { s.withPercent = forceShowPercent; });
  loadSprite();
  // Routes percentage reports from other objects to this window; the destructor clears it.
  waitNotify = [this](TtrailSource* sender) { doPercent(sender); };
  BringToFront();
}

// The painter is joined before the view is freed, because it presents into that borrowed view.
TwaitWin::~TwaitWin() {
  wt->finish();
  wt.reset();
  fview.reset();
  waitNotify = nullptr;
}

bool TwaitWin::parentAlive(TWinControl* parent) const {
  return parent == fowner && fownerHandle != 0 && desktop().isWindow(fownerHandle);
}

// Five files mini1..mini5 in the base directory win when mini1 exists. Otherwise the resource
// strip is cut into five equal columns: a 103-wide strip gives 20-wide frames and its last 3
// columns go unused. This runs before any release, as setSprite requires.
void TwaitWin::loadSprite() {
  std::vector<std::unique_ptr<TrawBitmap24>> frames;
  const std::string base = os ? os->basedir() : std::string();
  if (!base.empty() && platform::isFile(base + "mini1.bmp")) {
    for (int k = 1; k <= 5; ++k) {
      auto bm = std::make_unique<TrawBitmap24>();
      if (!bm->loadfromFile(base + "mini" + std::to_string(k) + ".bmp")) {
        log("wait: sprite mini" + std::to_string(k) + ".bmp ignored: " + bm->loadError());
        return;  // a partial set would leave a frame out: the plain bar instead
      }
      frames.push_back(std::move(bm));
    }
  } else {
    TrawBitmap24 strip;
    // A strip narrower than 5 pixels would give zero-width frames, so no sprite is set.
    if (!strip.loadFromResource("WaitBm") || strip.width() < 5) return;
    const int fw = strip.width() / 5;
    Tbgr c;
    for (int k = 0; k < 5; ++k) {
      auto bm = std::make_unique<TrawBitmap24>();
      bm->setsize(fw, strip.height());
      for (int r = 0; r < strip.height(); ++r)
        for (int x = 0; x < fw; ++x) {
          strip.getPixel(k * fw + x, r, c);
          bm->setPixel(x, r, c);
        }
      frames.push_back(std::move(bm));
    }
  }
  wt->setSprite(std::move(frames));
}

// As a child of the main form, the panel is centred over a live hostwin or on the screen (a third
// down), converted into the form's client coordinates. Under any other parent it is centred across
// the parent, 40 pixels from the top.
TRect TwaitWin::placement(int w, int h) {
  TDesktop& d = desktop();
  TWinControl* form = mainForm();
  if (form && Parent() == form) {
    if (hostwin && hostwin->HandleAllocated()) {
      const TPoint p{(hostwin->Width() - w) / 2, (hostwin->Height() - h) / 2};
      const TPoint s = d.clientToScreen(hostwin->Handle(), p);
      const TPoint c = d.screenToClient(form->Handle(), s);
      return Bounds(c.X, c.Y, w, h);
    }
    const TSize screen = screenSize();
    const TPoint c = d.screenToClient(form->Handle(), TPoint{(screen.cx - w) / 2, (screen.cy - h) / 3});
    return Bounds(c.X, c.Y, w, h);
  }
  const int ow = Parent() ? Parent()->Width() : screenSize().cx;
  return Bounds((ow - w) / 2, 40, w, h);
}

void TwaitWin::start() {
  // Reset here, so forceShowPercent affects only the first start after it is set.
  forceShowPercent = false;
  if (!parentAlive(fowner)) return;  // its form went: a new window comes with the next wait
  const bool abort = showAbort;
  wt->change([abort](TwaitFrameState& st) { st.showAbort = abort; });
  const TwaitFrameState s = wt->state();
  const int cw = std::max(textWidth(painterFont(os ? os->fontname() : "", 13), s.caption),
                          textWidth(painterFont(os ? os->fontname() : "", 12), effectiveSubCaption(s)));
  // A caption 150 pixels wide gives 230. With the percentage shown the panel is 400 by 90;
  // otherwise it is 48 high with a sub-caption and 40 without.
  int w = std::max(cw + 80, 200);
  if (fshowPercent) w = std::max(w, 400);
  const int h = fshowPercent ? 90 : !effectiveSubCaption(s).empty() ? 48 : 40;
  const TRect box = placement(w, h);
  SetBounds(box.Left, box.Top, box.width(), box.height());
  if (os) os->ClearNull();
  frunning = true;
  Show();
  BringToFront();
  TDesktop& d = desktop();
  // The view lives in the top-level window, so the panel's origin goes client to screen to
  // top-level client.
  const TPoint at = d.screenToClient(d.topLevel(Handle()), d.clientToScreen(Handle(), {0, 0}));
  if (fview) {
    fview->setBounds(Bounds(at.X, at.Y, w, h));
    fview->show(true);
  }
  // The size is written before the release, so the first frame already has it.
  wt->change([&](TwaitFrameState& st) {
    st.width = w;
    st.height = h;
  });
  wt->release();
}

void TwaitWin::stop() {
  // Held before the panel hides. fpercent -1 makes the next setpercent with any value from 0 up
  // differ and restart.
  wt->hold();
  fcaption.clear();
  fpercent = -1;
  frunning = false;
  Hide();
  if (fview) fview->show(false);
}

void TwaitWin::pause() {
  wt->hold();
  frunning = false;
}

void TwaitWin::resume() {
  frunning = true;
  wt->release();
}

// An unchanged caption returns at once. Otherwise start re-measures, so the panel fits the new
// text.
void TwaitWin::setcaption(std::string const& text) {
  if (text == fcaption) return;
  fcaption = text;
  if (frunning) {
    wt->hold();
    frunning = false;
  }
  const double pc = fpercent;
  wt->change([&](TwaitFrameState& s) {
    s.caption = text;
    s.percent = pc;
  });
  start();
}

// Restarts only when running and the painter shows another caption.
void TwaitWin::refreshCaption() {
  if (!frunning || wt->state().caption == fcaption) return;
  wt->hold();
  frunning = false;
  wt->change([this](TwaitFrameState& s) { s.caption = fcaption; });
  start();
}

bool TwaitWin::setpercent(double value) {
  if (os) os->ClearNull();
  // Whole parts are compared: 41.2 after 41.9 changes nothing. NaN never compares equal, so it
  // always passes.
  if (std::trunc(fpercent) == std::trunc(value)) return false;
  fpercent = value;
  // A negative value is stored but does not restart the panel.
  if (!(value >= 0 || std::isnan(value))) return false;
  if (frunning) {
    wt->hold();
    frunning = false;
  }
  if (fcaption.empty()) fcaption = "Processing";
  const std::string cap = fcaption;
  wt->change([&](TwaitFrameState& s) {
    s.caption = cap;
    s.percent = value;
  });
  start();
  return true;
}

// Takes effect on the painter at once, but the panel's size changes only at the next start.
void TwaitWin::setShowPercent(bool flag) {
  fshowPercent = flag;
  wt->change([flag](TwaitFrameState& s) { s.withPercent = flag; });
}

void TwaitWin::setCaption2(std::string const& text) {
  wt->change([&](TwaitFrameState& s) { s.caption2 = text; });
}

// Reapplies fpercent and resumes without re-measuring or moving the panel.
void TwaitWin::forceRefresh() {
  wt->hold();
  const double pc = fpercent;
  wt->change([pc](TwaitFrameState& s) { s.percent = pc; });
  resume();
}

void TwaitWin::doPercent(TtrailSource* sender) {
  if (!fshowPercent) setShowPercent(true);
  // Senders of any other type are ignored, apart from the percentage being switched on.
  if (auto* o = dynamic_cast<TqyObject*>(sender)) setpercent(o->percent());
  else if (auto* c = dynamic_cast<TQYcontrol*>(sender)) setpercent(c->percent());
}

void TwaitWin::Paint() {
  // The painter's view lies over the panel; this shows only where there is none.
  if (TDeviceContext* dc = Canvas().Handle()) dc->fillRect(ClientRect(), solidBrush(TwaitFrame::kGround));
}

// Posted by the painter after every tenth frame.
LRESULT TwaitWin::WndProc(TMsg& m) {
  if (m.message == WM_USER) {
    // Drops one pending message that may go (a move, a wheel turn), never the end of a gesture.
    if (os) os->ClearNull();
    return 0;
  }
  return TQYcontrol::WndProc(m);
}

// ---------------------------------------------------------------------------------------------
// Module routines

namespace {
// Ends a painter still running when the process ends without the module's shut-down: a
// joinable thread at exit ends the program. Made after the desktop, so it goes before it.
struct PainterAtExit {
  ~PainterAtExit() {
    if (ww) ww->painter().finish();
  }
};

// The parent is the main form, or ownerWin without one. A window whose parent died or was replaced
// is shut down and made anew.
TwaitWin* ensureWindow() {
  TWinControl* parent = mainForm() ? mainForm() : ownerWin;
  if (ww && !ww->parentAlive(parent)) waitShutDown();  // its form went, or another took its place
  if (!ww) {
    (void)hasDesktop();
    static PainterAtExit atExit;
    ww = new TwaitWin(parent);
    ::log("wait created");
  }
  return ww;
}
}  // namespace

bool supressWait() { return mainForm() == nullptr && ownerWin == nullptr; }

void wait(std::string const& caption) { wait(caption, std::string()); }

// The sub-caption is set before setcaption, because setcaption's restart sizes the panel for it. A
// changed sub-caption alone reaches the painter but does not resize the panel.
void wait(std::string const& caption, std::string const& subcaption) {
  if (supressWait()) return;
  try {
    TwaitWin* w = ensureWindow();
    if (!caption.empty()) {
      w->setCaption2(subcaption);
      w->setcaption(caption);
    } else {
      if (w->running()) w->stop();
      w->setCaptionOnly("");
      w->setCaption2("");
    }
  } catch (...) {
    ::log("wait failed");
  }
}

void wait(std::string const& caption, double percent) {
  // Set before the window may be made, so a new window starts with its percentage shown.
  forceShowPercent = true;
  wait(caption, std::string(), percent);
}

void wait(std::string const& caption, std::string const& subcaption, double percent) {
  if (supressWait()) return;
  try {
    TwaitWin* w = ensureWindow();
    if (!caption.empty()) {
      // Set before setpercent, so its restart picks the 400 by 90 size. When the whole percentage
      // is unchanged, only a changed caption restarts.
      w->setShowPercent(true);
      w->setCaptionOnly(caption);
      w->setCaption2(subcaption);
      if (!w->setpercent(percent)) w->refreshCaption();
    } else {
      if (w->running()) w->stop();
      w->setCaptionOnly("");
      w->setCaption2("");
      w->setShowPercent(false);
    }
  } catch (...) {
    ::log("wait failed");
  }
}

// Keeps the window for reuse and resets both one-shot flags.
void waitHide() {
  if (ww) {
    try {
      ww->stop();
    } catch (...) {
    }
    try {
      ww->setCaptionOnly("");
      ww->setCaption2("");
    } catch (...) {
    }
  }
  forceShowPercent = false;
  showAbort = false;
}

void waitShutDown() {
  if (!ww) return;
  TwaitWin* w = ww;
  try {
    w->stop();
  } catch (...) {
  }
  // Nulled before the delete, so PainterAtExit and later routines never see a freed window.
  ww = nullptr;
  try {
    delete w;
  } catch (...) {
  }
}
