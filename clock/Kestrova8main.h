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
#include "astro/r_SunLoc_file.h"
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
// What a reader left out of a locations file, said by line and place: places with bytes that are
// no text (the file as it was kept as `kept` where it is not empty) and places that cannot be read,
// which stay in the file as the person wrote them (LeftOutOf::theFile) or are left out of what was
// taken from it (LeftOutOf::anImport). Empty when nothing was.
enum class LeftOutOf { theFile, anImport };
[[nodiscard]] std::string leftOutMessage(const std::vector<TstrayLine>& stray, const std::string& kept, LeftOutOf of);

// What the start made of the configuration folder's "locations.ini".
struct TlocationsStart {
  std::string file;   // the locations file of this run
  bool damaged = false;   // it was beyond use: the shipped default stands in for it
  std::string kept;       // where the damaged file was kept ("locations.ini.bad")
  std::vector<TstrayLine> stray;  // what the readers leave out of the file
  // Where the end of the last run kept a version another program left, unsaid (its display gone).
  std::string keptAtLastEnd;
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
// stands in its place; a place that cannot be read stays in the file, left out and said. Where the folder cannot be written, the run reads and writes a private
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
  // Writes the locations file as a close would: the Settings page's edits, a change another
  // program made taken in and a home chosen on the map written into it; a version kept beside is
  // named by the next start. Touches no window: the display is gone.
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
  std::vector<TstrayLine> startLeftOut;  // what the start said it left out of the locations file

 protected:
  platform::LRESULT WndProc(platform::TMsg&) override;

 private:
  void setHomeOfMap();
  bool fclosed = false;
};

// The one main window.
extern TKestrova8Win* Kestrova8Win;
