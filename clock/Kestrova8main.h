// Kestrova8main: the main window of the world clock (TKestrova8Win). It derives the configuration
// folder, reads the base directory and the monitor, builds the locations model, creates each
// tab's page on first selection and ticks the shown page once a second.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "astro/r_SunLoc.h"
#include "clock/r_Kestrova.h"
#include "clock/r_Shadows.h"
#include "clock/r_SunLocPage.h"
#include "clock/r_SunHD2.h"
#include "clock/r_sky.h"
#include "ui/r_baseForm.h"

// Tab ids of the main window.
enum : int { tab_map = 1, tab_sky = 2, tab_astro = 3, tab_shadows = 4, tab_settings = 5 };

// The configuration folder below a documents folder (both end in "/").
[[nodiscard]] std::string configFolderFor(const std::string& documents);
// Moves a "locations.ini" left in the older per-program folder into cfg, but only when cfg has
// none: the user's current file is never overwritten. True when a file was moved.
bool moveOldLocations(const std::string& documents, const std::string& cfg);
// A line of "locations.ini" holding bytes no text has (control bytes, 0x7F, 0xFE, 0xFF, or bytes
// that are no UTF-8 after UTF-8's byte-order mark; a line of another encoding than the rest is read
// in its own), or a place that cannot be read (without its
// name, lat or long, with one beyond the world, or under a header without its bracket), and the
// place it stands in.
struct TstrayLine {
  int line = 0;          // counted from 1
  std::string section;   // as its header names it ("location 5", "settings")
  std::string name;      // the place's name as far as it reads; empty outside a location
  bool place = false;    // in a location, which is left out whole
  std::string why;       // why a place cannot be read; empty for stray bytes
};
// What the bytes of a "locations.ini" are worth.
struct TlocationsCheck {
  // Beyond use: empty, binary, text that is no section the program reads, or cut off (ending
  // inside a line, a last place without its name, lat or long, or a last location header with
  // nothing under it). A header without its bracket on a line of its own is left out as a place
  // that cannot be read. A location group with none of name, lat and long is the user's own.
  bool damaged = false;
  // Places with stray bytes or that cannot be read, left out whole, and stray lines of other
  // sections, left out alone. Lines beginning with ";" or "#" are notes, wherever they stand.
  std::vector<TstrayLine> stray;
  std::string rest;  // the bytes without them, when there were any
};
[[nodiscard]] TlocationsCheck checkLocations(const std::string& bytes);
[[nodiscard]] bool locationsDamaged(const std::string& bytes);

// What the start made of the configuration folder's "locations.ini".
struct TlocationsStart {
  std::string file;   // the locations file of this run
  bool damaged = false;   // it was beyond use: the shipped default stands in for it
  std::string kept;       // where the damaged file was kept ("locations.ini.bad")
  std::vector<TstrayLine> stray;  // what was left out of a file kept otherwise
  bool readOnly = false;  // the configuration folder cannot be written: nothing will be kept
  std::string whyReadOnly;  // the system's reason
  std::string unfinished;   // why the file is not written over: a save into it cut off part way
  std::string notMade;      // the first folder of its path that could not be made, when it is missing
  // The words of the one message the start owes the user; empty when all is well.
  [[nodiscard]] std::string message(const std::string& cfg) const;
  // What the first edit says where edits cannot be kept; empty when they can.
  [[nodiscard]] std::string editsNotKept(const std::string& cfg) const;
  // Why nothing can be kept there, as a clause: the folder and the system's reason.
  [[nodiscard]] std::string cannotWrite(const std::string& cfg) const;
};
// Makes the configuration folder's "locations.ini" ready and reads the base directory from it:
// a damaged file is kept beside as "locations.ini.bad" (never overwriting an earlier one) and the
// shipped default copied in its place, as on a first start; copies go through a temporary file.
// A file with stray bytes in some places is kept beside in the same way, and the rest of it
// stands in its place. Where the folder cannot be written, the run reads and writes a private
// copy of the file (of the default when there is none).
// The base directory key is written when empty. A stored folder that has gone, or lacks the map
// container while the program's folder has it, is replaced by the program's folder. A file made
// without the default locations (none were shipped yet) says they are owed; once the data folder
// has them, they are taken (takeOwedDefaults).
TlocationsStart readBaseDirectory(const std::string& cfg);
// Takes the default locations into `file` when it owes them (or holds only what a first start
// without them wrote) and holds no place but the stand-in an empty list gets: its settings, groups
// and notes stay. A file whose places the user gave or deleted is left alone. True when taken.
bool takeOwedDefaults(const std::string& file, const std::string& defaults);
// The program's 32 × 32 icon: a small globe, half in day and half in night.
[[nodiscard]] std::vector<int32_t> programIcon();

// The face a tab shows when its page cannot be made (no locations model to show): the dialog
// colour and nothing on it.
class TemptyPage : public TQYcontrol {
 public:
  explicit TemptyPage(platform::TWinControl* owner);
};

class TKestrova8Win : public TtabForm {
 public:
  TKestrova8Win();
  ~TKestrova8Win() override;
  [[nodiscard]] const char* unitName() const override { return "Kestrova8main"; }

  void FormCreate();
  void FormClose();
  void FormResize();
  void doTimer(void* sender);
  void doNeedpage(TformTab* tab);
  void doTab(TformTab* tab);
  void doChangeHome();
  void doChangeCentre();
  // Writes the locations file as a close would (when they changed or the Settings page is shown);
  // touches no window: the display is gone.
  void saveLocationsOnLostDisplay();
  // Called once the window is first shown, before any message of the start is said: where a
  // second start of the program finds it.
  std::function<void(TKestrova8Win&)> onShown;

  [[nodiscard]] bool timerOn() const { return timer && timer->Enabled(); }
  [[nodiscard]] TsunBase* locationsModel() const { return sunbase.get(); }
  [[nodiscard]] bool closed() const { return fclosed; }

  TformTab* f = nullptr;
  std::unique_ptr<platform::TTimer> timer;
  int screenwidth = 1920;
  std::unique_ptr<TsunBase> sunbase;
  std::unique_ptr<TsunHD2> mapPage;
  std::unique_ptr<TskyView> skyView;
  std::unique_ptr<TclockPage> astroPage;
  std::unique_ptr<TshadowPage> shadowsPage;
  std::unique_ptr<TlocPage> locPage;
  std::unique_ptr<TemptyPage> skypage, clockPage, shadowPage, setPage;
  int ticks = 0;  // ticks that reached a page
  std::string editsNotKept;  // what the first edit on Settings says; empty when edits are kept

 protected:
  platform::LRESULT WndProc(platform::TMsg&) override;

 private:
  void setHomeOfMap();
  bool fclosed = false;
};

// The one main window.
extern TKestrova8Win* Kestrova8Win;
