// What SDL does not give, from X11 directly: window classes, other programs' windows found by
// class and asked to close, the monitors and their millimetres (XRandR, Xinerama) and the
// logical DPI (Xft.dpi).
// Implemented: [x] WM_CLASS [x] find by class, close by WM_DELETE_WINDOW [x] millimetres
//              [x] Xft.dpi [x] a child window inside a host window id [x] reading a window's pixels
//              [x] the program's name and class [x] ending at once when the display is lost
//              [x] reading the screen [x] shaped windows
//              [x] a child window for a worker thread's frames [x] the keyboard focus
//              [x] a back buffer shown band by band in the server's pixel format
//              [x] whether a window manager runs [x] another process's window brought forward
//              [x] monitors of RandR 1.5, outputs, Xinerama
//              [x] the modifier keys as the server has them [x] a window found by a name held on its display
//              [x] a window put back where it stood in the stacking
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace platform::x11 {
// display is the X11 Display* of the window.
void setWindowClass(void* display, unsigned long window, std::string const& cls);
// The program's own name and class. Once set, every top-level window carries the class and the
// task-bar window the name as its title; unset (the wall clock), each window keeps its own class.
void setProgramIdentity(std::string const& name, std::string const& cls);
[[nodiscard]] std::string const& programName();
[[nodiscard]] std::string const& programClass();
// Makes a window stand on its own: without a window manager that offers Motif hints, SDL marks a
// borderless window transient for the root window, which a manager arriving later obeys.
void clearTransient(void* display, unsigned long window);
// Asks every window manager, one running now or one started later, to draw no frame or title
// bar round a window (the Motif hints, which managers read as they take a window on). SDL sets
// them only where a manager has made their name known already.
void askNoDecorations(void* display, unsigned long window);
// Marks a window as a dialog of its owner's, for a window manager to keep it above the owner and
// treat the two as one: set before the window is mapped, as managers read it then.
void markDialog(void* display, unsigned long window, unsigned long owner);
// Asks the window manager to make a shown window the active one, as an application asks
// (focus-stealing rules apply: a dialog of the active window passes them).
void askToActivate(void* display, unsigned long window);
// The window that holds the keyboard focus: kNoFocus, kPointerRoot or a window.
inline constexpr unsigned long kNoFocus = 0, kPointerRoot = 1;
[[nodiscard]] unsigned long keyboardFocus(void* display);
// Gives the keyboard focus to a window (or kPointerRoot, kNoFocus); nothing for a window that is
// not viewable. When the window goes, the focus falls back to the root window.
void setKeyboardFocus(void* display, unsigned long window);
// Whether the keyboard focus is the window or one inside it.
[[nodiscard]] bool focusWithin(void* display, unsigned long window);
// Whether a window manager runs on the display (one that announces itself on the root window, as
// every current one does): it then gives the focus on clicks and when windows close.
[[nodiscard]] bool windowManagerRunning(void* display);
// The modifier keys (kModShift | kModCtrl | kModAlt) in the state field of an X input event (a
// key, a button, a pointer move or crossing): those held just before it. False for an event of
// another kind.
bool eventModifiers(const void* xevent, int& mods);
// The modifier keys held now, asked of the server; kModsUnknown without an answer.
[[nodiscard]] int modifiersNow(void* display);
// Where a window's top left lies on the screen now, asked of the server (a window manager's
// frame around it included in the answer); false when the window is gone.
bool screenPosition(void* display, unsigned long window, int& x, int& y);
// The windows stacked above a top-level window (a child of the root), nearest first; empty for
// the topmost one, or one that is not the root's child (framed by a window manager).
[[nodiscard]] std::vector<unsigned long> windowsAbove(void* display, unsigned long window);
// Puts a window back just below the nearest of `above` (as windowsAbove gave them) that is still
// there: where it stood before a request that raised it. Nothing when none is left.
void stackBelow(void* display, unsigned long window, std::vector<unsigned long> const& above);
// Runs `change`, requests on the caller's connection that may raise a top-level window (SDL raises
// one it gives a new size), and puts the window back where it stood. The server serves no other
// client meanwhile: none sees the window raised, nor takes that for its own place. For a display
// without a window manager, where nobody else keeps the stacking.
void keepingStackPlace(void* display, unsigned long window, std::function<void()> const& change);

// Ends the process at once when a display connection is lost. `onLost` runs first (it may write
// files; it must not touch the display), then the process exits with status 1 without exit
// handlers or destructors: tearing windows down would wait on the dead connection for ever.
// Install before SDL starts, so that every connection of the process has it.
void endOnLostDisplay(void (*onLost)());

// Asks the server, on the caller's connection, to tell it of changes to the screen's size, its
// monitors and outputs (RandR, through a window of its own that is never shown) and to the
// desktop's work area (the root window's properties; what else the connection asks of the root
// window stays asked), as events of that connection. False without RandR (the work area is still
// watched). Once a connection.
bool watchScreenChanges(void* display);
// Whether an X event read on such a connection tells of one of those changes. A change of the
// screen's size is also taken into the connection's own record of it.
[[nodiscard]] bool isScreenChange(void* xevent);

// Fills mmWidth and mmHeight of the displays whose box matches an XRandR output's CRTC, asking
// on the caller's connection (nullptr: one of its own, opened for the call).
void addMillimetres(std::vector<TDisplay>&, void* display = nullptr);
// The desktop's monitors as it reports them, on the caller's connection (nullptr: one of its own):
// the monitors of RandR 1.5 (one may span several outputs, two may share one), else the outputs
// that show a picture, else Xinerama's screens; each with its work area (the box less the
// desktop's panels) and its millimetres where known. Empty without a display or any of these.
[[nodiscard]] std::vector<TDisplay> monitors(void* display = nullptr);
// The monitors less those that only span others: a box wholly covered by smaller boxes of the
// list within it (a monitor set over two others shows nothing of its own). Order is kept.
[[nodiscard]] std::vector<TDisplay> withoutSpanning(std::vector<TDisplay>);
// Xft.dpi of the X resources, rounded; 96 when it is not set or there is no X display.
int xftDpi();
// The DPI the desktop draws at: Xft.dpi where the X resources set it, else the screen's physical
// DPI (its pixels over its millimetres); 96 without a display or a size.
[[nodiscard]] double desktopDpi();
// A top-level window (searched through the whole window tree) whose WM_CLASS name or class is
// cls; 0 when none.
unsigned long findWindowByClass(std::string const& cls);
// Another program's window (the desktop's screen saver's, a saver shown in it) watched on a
// connection of its own, kept for the asks that follow: a host is asked after once a second.
class TwindowWatch {
 public:
  TwindowWatch();
  ~TwindowWatch();
  TwindowWatch(TwindowWatch const&) = delete;
  TwindowWatch& operator=(TwindowWatch const&) = delete;
  // Whether the window is there now, with its size; false once it has gone, or without a display.
  bool size(unsigned long window, TSize& out);

 private:
  struct State;
  std::unique_ptr<State> f;
};
// Asks a window to close as a window manager would (WM_DELETE_WINDOW); false when it is gone.
bool closeWindow(unsigned long window);
// Brings a window of another process on that display (":1") forward, as the user would: shown
// again when hidden or minimised, raised, and given the keyboard (through the window manager,
// as a pager asks, where one runs). False when the display or the window cannot be reached.
bool bringForward(std::string const& display, unsigned long window);
// A name held on a display (an X selection) for a window of ours: a start given any environment
// finds the window there by the name. The name goes when this goes, when the window goes, or
// when the program ends, however it ends.
class TdisplayName {
 public:
  TdisplayName();
  ~TdisplayName();
  TdisplayName(TdisplayName const&) = delete;
  TdisplayName& operator=(TdisplayName const&) = delete;
  // Holds the name for the window on that display (":1"); false when the display cannot be
  // reached or the window is gone.
  bool claim(std::string const& display, std::string const& name, unsigned long window);
  // The window that holds the name on that display, asked on one connection kept for the asks
  // that follow; 0 when none does or the display cannot be reached.
  [[nodiscard]] unsigned long holder(std::string const& display, std::string const& name);

 private:
  struct State;
  std::unique_ptr<State> f;
};
// A mapped child window inside a host window, made on the given display connection; 0 when the
// host is gone.
unsigned long createChildWindow(void* display, unsigned long host, int x, int y, int width, int height);
// Errors about windows that vanished (a preview's host, a window closing while a wake-up is sent
// to it) are ignored for the rest of the run; other errors go to the handler that was there
// before. Call it before SDL starts: SDL's own handler passes errors on to the one it found and
// puts that one back when it quits, before closing its connections.
void ignoreVanishedWindows();

// The window's pixels as they are on the screen now (children included), 24 bits; false when the
// window is gone or unmapped.
bool grabWindow(unsigned long window, TSurface& out);
// What the screen shows in a rectangle of the desktop now (every window's pixels), 24 bits; false
// when there is no display.
bool grabScreen(TRect const& screen, TSurface& out);
// Makes only the given rectangles (window pixels) of a top-level window its own: the rest shows
// what lies below and takes no input. Nothing without the shape extension.
void shapeWindow(unsigned long window, std::vector<TRect> const& parts);

// A window of our own inside another program's window (a preview host) that shows one picture.
// The host may vanish at any moment: X errors are caught, never fatal.
class TembeddedView {
 public:
  TembeddedView();
  ~TembeddedView();
  TembeddedView(TembeddedView const&) = delete;
  TembeddedView& operator=(TembeddedView const&) = delete;

  // Waits at most waitMs for the host to be mapped, then makes the child window over the host's
  // whole client area. False when there is no display, no such host, or it stays unmapped.
  bool open(unsigned long host, uint32_t waitMs);
  // The child's client size (the host's at opening).
  [[nodiscard]] TSize size() const;
  // Shows a picture (24 or 32 bits) from the child's top left; repainted on every exposure.
  void show(TSurface const& picture);
  // Serves the view's events for at most ms; false once the host is gone or unmapped.
  bool serve(uint32_t ms);
  [[nodiscard]] unsigned long id() const;

 private:
  struct State;
  std::unique_ptr<State> f;
};
// n pixels of a 24-bit row as 32-bit blue-green-red-x, the fourth byte opaque: four bytes read
// at once and widened in a plain loop. The last pixel is read alone: the row may end the buffer.
void widenBgrRow(const uint8_t* src, uint8_t* dst, int n);

// Shows rectangles of a form's 24-bit back buffer in its X window through one small band image
// in the server's own pixel format (32-bit blue-green-red-x), in shared memory where the server
// offers it: no window-sized image is kept on our side, and each band is widened with whole
// 32-bit stores. open fails for any other visual; the caller then shows the buffer another way.
class TbandPresenter {
 public:
  TbandPresenter();
  ~TbandPresenter();
  TbandPresenter(TbandPresenter const&) = delete;
  TbandPresenter& operator=(TbandPresenter const&) = delete;

  // The connection and window stay the caller's; they must outlive the presenter.
  bool open(void* display, unsigned long window);
  // The rectangles (clipped to the buffer) reach the window before this returns.
  void put(TSurface const& buffer, std::span<TRect const> rects);
  // Whether the bands go through shared memory.
  [[nodiscard]] bool shared() const;

 private:
  struct State;
  std::unique_ptr<State> f;
};

// A window of our own inside one of ours (a form's X window), on a display connection of its
// own, so that the busy window's painter may draw into it from its thread while SDL draws the
// form; every call locks. It starts hidden and shows nothing until the first picture. nullptr
// without a display or when the parent is gone.
std::unique_ptr<TthreadView> makeThreadView(unsigned long parent);
}  // namespace platform::x11
