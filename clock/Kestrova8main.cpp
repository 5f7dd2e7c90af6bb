// TKestrova8Win: start-up, the five tabs and their pages, the one-second tick, home and centre
// changes from the map, and the shut-down that keeps the locations file.
#include "clock/Kestrova8main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "astro/r_sunLite.h"
#include "astro/r_SunLoc_file.h"
#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_LiteIni.h"
#include "core/r_Monitors.h"
#include "core/r_bitmapRaw.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "core/r_fileBase.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_recent2.h"

using namespace platform;
namespace fs = std::filesystem;

TKestrova8Win* Kestrova8Win = nullptr;

namespace {
// A data folder holds the usual map container, the large one, or both, and one of them reads (a
// copy broken off leaves a container the map cannot use).
bool hasMapContainer(const std::string& folder) {
  TbitmapBin bin;
  return bin.open(withSlash(folder) + "1920.bin") || bin.open(withSlash(folder) + "3840.bin");
}

// Whether a file can be made in the folder (a folder mode says nothing to root, a read-only
// mount says nothing to the mode).
bool folderWritable(const std::string& folder, std::string& why) {
  const std::string probe = withSlash(folder) + ".kestrova-probe";
  platform::removeFile(probe);
  if (!platform::createExclusive(probe)) {
    why = platform::lastErrorText();
    return false;
  }
  platform::removeFile(probe);
  return true;
}
// Makes what is missing of a folder's path; the first folder that cannot be made (with "/"), and
// why, or empty when the folder is there. A read-only home said "No such file or directory" of the
// configuration folder, naming neither the folder at fault nor the reason.
std::string firstFolderNotMade(const std::string& folder, std::string& why) {
  for (;;) {
    std::string at = folder, missing;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    while (at.size() > 1 && !platform::isFolder(at)) {
      missing = at;
      const size_t slash = at.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      at.resize(slash);
    }
    if (missing.empty()) return {};
    if (!platform::makeFolder(missing)) {
      why = platform::lastErrorText();
      return withSlash(missing);
    }
  }
}
// The key of the program's own settings that holds a version of the locations file kept beside it
// where no one was left to be told: the next start says where it is.
constexpr const char* kKeptUnsaid = "locations kept unsaid";
void keptUnsaid(const std::string& path) {
  if (path.empty()) return;
  ::log("the version another program left is kept as " + path + "; the next start says so");
  settings().writestring("settings", kKeptUnsaid, path);
  settings().save();
}
// Moves a damaged file aside to the first free name of "<file>.bad", "<file>.bad2", ...
std::string keepAside(const std::string& file) {
  for (int n = 1; n < 100; ++n) {
    const std::string name = file + ".bad" + (n > 1 ? std::to_string(n) : std::string());
    if (platform::renameNoReplace(file, name)) return name;
    if (!isFile(name)) break;  // not taken, so the move itself failed
  }
  return {};
}
}  // namespace

std::string leftOutMessage(const std::vector<TstrayLine>& stray, const std::string& kept, LeftOutOf of) {
  std::string m;
  // The first few by line and place; a file full of them says how many more.
  constexpr size_t kNamed = 3;
  auto list = [&](bool bytes, const char* one, const char* many) {
    std::vector<const TstrayLine*> of;
    for (const TstrayLine& l : stray)
      if (l.why.empty() == bytes) of.push_back(&l);
    if (of.empty()) return of;
    if (!m.empty()) m += " ";
    m += of.size() == 1 ? one : many;
    for (size_t i = 0; i < of.size() && i < kNamed; ++i) {
      const TstrayLine& l = *of[i];
      m += (i > 0 ? "; " : "") + std::string("line ") + std::to_string(l.line) + ", in [" + l.section + "]" +
           (l.name.empty() ? std::string() : " \"" + l.name + "\"") + (l.why.empty() ? std::string() : ": " + l.why);
    }
    if (of.size() > kNamed) m += "; and " + std::to_string(of.size() - kNamed) + " more";
    m += ". ";
    return of;
  };
  const auto bytes = list(true, "A line of the locations file holds bytes that are no text: ",
                          "Lines of the locations file hold bytes that are no text: ");
  if (!bytes.empty()) {
    const bool places = std::any_of(bytes.begin(), bytes.end(), [](const TstrayLine* l) { return l->place; });
    m += places ? "Those places are left out and the others kept" : "Those lines are left out and the rest kept";
    m += kept.empty() ? "." : "; the file as it was is kept as \"" + kept + "\".";
  }
  // A place that cannot be read stays in the file as the person wrote it, to be put right there.
  const auto unread = list(false, "A place of the locations file cannot be read: ", "Places of the locations file cannot be read: ");
  if (!unread.empty() && of == LeftOutOf::theFile)
    m += unread.size() == 1 ? "That place is left out of the map and kept in the file as it stands: correct it there."
                            : "Those places are left out of the map and kept in the file as they stand: correct them there.";
  else if (!unread.empty())
    m += unread.size() == 1 ? "That place is left out." : "Those places are left out.";
  return m;
}

std::string TlocationsStart::message(const std::string& cfg) const {
  std::string m;
  if (damaged && !kept.empty())
    m = "The locations file was damaged: it is kept as \"" + kept + "\" and the default locations are shown.";
  else if (damaged)
    m = "The locations file \"" + cfg + "locations.ini\" is damaged: the default locations are shown.";
  if (!stray.empty()) m = leftOutMessage(stray, kept, LeftOutOf::theFile);
  if (!keptAtLastEnd.empty()) {
    if (!m.empty()) m += "\n";
    m += "When the program last ended, the locations file had been changed by another program; that version is kept as \"" +
         keptAtLastEnd + "\".";
  }
  if (readOnly) {
    if (!m.empty()) m += "\n";
    m += "T" + cannotWrite(cfg).substr(1) + ": changes to the locations cannot be saved.";
  }
  return m;
}

std::string TlocationsStart::cannotWrite(const std::string& cfg) const {
  if (!unfinished.empty()) return "the locations file in \"" + cfg + "\" is not written over (" + unfinished + ")";
  const std::string why = whyReadOnly.empty() ? std::string() : " (" + whyReadOnly + ")";
  if (!notMade.empty() && notMade != cfg)
    return "the configuration folder \"" + cfg + "\" cannot be made: the folder \"" + notMade + "\" cannot be created" + why;
  if (!notMade.empty()) return "the configuration folder \"" + cfg + "\" cannot be created" + why;
  return "the configuration folder \"" + cfg + "\" cannot be written" + why;
}

std::string TlocationsStart::editsNotKept(const std::string& cfg) const {
  if (!readOnly) return {};
  return "Your changes to the locations are shown while the program runs, but they cannot be saved: " + cannotWrite(cfg) +
         ". The wall clock shows the locations as last saved.";
}

std::string configFolderFor(const std::string& documents) {
  std::string d = documents;
  if (!d.empty() && d.back() != '/') d += '/';
  return d + "Ombrant/Kestrova/version 8/";
}

bool moveOldLocations(const std::string& documents, const std::string& cfg) {
  const std::string old = withSlash(documents) + "Ombrant/configuration/Kestrova8/locations.ini";
  const std::string now = cfg + "locations.ini";
  if (!isFile(old) || isFile(now)) return false;
  if (!r_fileBase::CopyFileSafely(old, now)) return false;
  platform::removeFile(old);
  return true;
}

namespace {
// What a first start without the data folder wrote before the default locations were owed, the
// base directory alone, byte for byte: no save of the program's writes it so, nor leaves it cut.
bool firstStartFile(const std::string& file) {
  std::string bytes;
  constexpr std::string_view head = "[settings]\r\nbase directory=", tail = "\r\n\r\n";
  if (!platform::readWholeFile(file, bytes) || !bytes.starts_with(head) || !bytes.ends_with(tail)) return false;
  return bytes.find_first_of("\r\n", head.size()) == bytes.size() - tail.size();
}
}  // namespace

// In order: a damaged file kept aside, the default copied in, the base directory read, the default
// locations taken where a start without them left them owed.
TlocationsStart readBaseDirectory(const std::string& cfg) {
  TlocationsStart r;
  r.file = cfg + "locations.ini";
  const std::string program = os ? os->basedir() : std::string();
  const std::string shipped = program + "locations.ini";
  r.notMade = firstFolderNotMade(cfg, r.whyReadOnly);
  r.readOnly = !r.notMade.empty() || !folderWritable(cfg, r.whyReadOnly);
  // A save into the file cut off part way that cannot be finished: what it holds may mix two
  // saves, so this run keeps its edits in a copy of its own and leaves the file as it stands.
  if (isFile(r.file)) r.unfinished = platform::finishInterruptedSave(r.file);
  if (!r.unfinished.empty()) {
    ::log("locations file " + r.file + " is not written over: " + r.unfinished);
    r.readOnly = true;
  }
  const std::string privateCopy = (os ? os->getTempDir() : platform::tempFolder()) + "locations.ini";
  std::string bytes;
  TlocationsCheck check;
  if (isFile(r.file) && platform::readWholeFile(r.file, bytes)) check = checkLocations(bytes);
  if (check.damaged) {
    r.damaged = true;
    if (!r.readOnly) r.kept = keepAside(r.file);
    ::log("locations file damaged: " + r.file + (r.kept.empty() ? std::string() : ", kept as " + r.kept));
  } else if (check.strayBytes) {
    // The places that read are kept; the file as it was stays beside for the rest.
    r.stray = check.stray;
    if (!r.readOnly) r.kept = keepAside(r.file);
    std::string why;
    if (r.kept.empty()) {
      r.file = privateCopy;
    } else if (!platform::replaceFileContents(r.file, check.rest, &why)) {
      // A full disk: the user's file goes back as it was, and this run has the rest to itself.
      ::log("locations file " + r.file + " could not be written: " + why);
      if (platform::renameNoReplace(r.kept, r.file)) r.kept.clear();
      r.readOnly = true;
      r.whyReadOnly = why;
      r.file = privateCopy;
    }
    if (r.file == privateCopy && !platform::replaceFileContents(r.file, check.rest, &why))
      ::log("locations file " + r.file + " could not be written: " + why);
    // The first few: a file of thousands took a minute to log them one by one.
    constexpr size_t kLogged = 10;
    for (size_t i = 0; i < r.stray.size() && i < kLogged; ++i)
      ::log("locations file: line " + std::to_string(r.stray[i].line) + " in [" + r.stray[i].section + "] left out" +
            (r.kept.empty() ? std::string() : ", kept as " + r.kept));
    if (r.stray.size() > kLogged)
      ::log("locations file: " + std::to_string(r.stray.size() - kLogged) + " more lines left out");
  } else if (r.readOnly && isFile(r.file)) {
    r.stray = check.stray;
    // Edits must still reach the map, which reads the file: this run has a copy of its own.
    platform::removeFile(privateCopy);
    r_fileBase::CopyFileSafely(r.file, privateCopy);
    r.file = privateCopy;
  } else {
    // A place that cannot be read stays in the file as the person wrote it, and is said.
    r.stray = check.stray;
  }
  if (!isFile(r.file) || r.damaged) {
    if (r.readOnly || (r.damaged && r.kept.empty())) {
      // Nothing can be written beside it: this run reads and writes a private copy of the default.
      r.file = privateCopy;
      platform::removeFile(r.file);
    }
    // The shipped default first, so that a first start shows the default locations.
    std::string defaults, why;
    if (isFile(shipped) && platform::readWholeFile(shipped, defaults) &&
        !platform::replaceFileContents(r.file, defaults, &why) && r.file != privateCopy) {
      // A full disk takes no copy: the defaults are shown from this run's own, and said not kept.
      ::log("locations file " + r.file + " could not be written: " + why);
      r.readOnly = true;
      r.whyReadOnly = why;
      r.file = privateCopy;
      platform::replaceFileContents(r.file, defaults);
    }
  }
  std::string held;
  if (isFile(r.file) && !platform::readWholeFile(r.file, held)) held.clear();
  std::string base = readLocationsFile(held).readString("settings", "base directory", "");
  std::error_code ec;
  if (!base.empty() && !fs::is_directory(base, ec)) {
    // A folder that is gone (the program was moved) would leave the map empty for good.
    ::log("base directory " + base + " is missing; the program's folder is used");
    base.clear();
  } else if (!base.empty() && !hasMapContainer(base) && !program.empty() && hasMapContainer(program)) {
    ::log("base directory " + base + " has no map images; the program's folder is used");
    base.clear();
  }
  if (!base.empty()) {
    if (os) os->setBaseDir(base);
  } else if (os) {
    // The one key, every other line as the person left it.
    std::string was, why;
    const bool made = !isFile(r.file);
    if (!made && !platform::readWholeFile(r.file, was)) ::log("locations file " + r.file + " cannot be read: " + platform::lastErrorText());
    std::string now = withIniValue(was, "settings", "base directory", os->basedir(), IniRead::settingsAndPlaces);
    // No default was there to copy: the first start that has one takes it.
    if (made) now = withIniValue(now, "settings", kDefaultsKey, kDefaultsToCome, IniRead::settingsAndPlaces);
    if ((made || !was.empty()) && !platform::replaceFileContents(r.file, now, &why))
      ::log("locations file " + r.file + " could not be written: " + why);
  }
  if (os && takeOwedDefaults(r.file, os->basedir() + "locations.ini")) ::log("the default locations were taken into " + r.file);
  return r;
}

bool takeOwedDefaults(const std::string& file, const std::string& defaults) {
  if (!isFile(file) || !isFile(defaults)) return false;
  Tlocations now(0);
  now.loadfromfile(file);
  if (!now.defaultsToCome && !firstStartFile(file)) return false;
  // A place of the user's, given by hand or on Settings, is theirs to keep.
  if (std::any_of(now.a.begin(), now.a.end(), [](const auto& l) { return !Tlocations::isStandIn(*l); })) return false;
  // Read from a copy: the data folder's own name is read as the configuration folder's.
  const std::string copy = (os ? os->getTempDir() : platform::tempFolder()) + "default locations.ini";
  Tlocations shipped(0);
  if (r_fileBase::CopyFileSafely(defaults, copy)) shipped.loadfromfile(copy);
  platform::removeFile(copy);
  if (shipped.count() == 0) return false;
  // Its settings, groups and notes stay; the places and the home are the defaults'.
  now.a = std::move(shipped.a);
  now.homeplace = shipped.homeplace;
  now.defaultsToCome = false;
  std::string why;
  if (now.saveToFile(file, &why)) return true;
  ::log("locations file " + file + " could not be written: " + why);
  return false;
}

std::vector<int32_t> programIcon() {
  std::vector<int32_t> px(32 * 32, 0x0000FF);  // the transparent colour
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
      if (r > 15) continue;
      int32_t c = x < 16 ? 0x3CB4E6 : 0x643214;  // day on the left, night on the right
      if (r > 13.5) c = 0x202020;
      px[static_cast<size_t>(y * 32 + x)] = c;
    }
  return px;
}

TemptyPage::TemptyPage(TWinControl* owner) : TQYcontrol(owner) {
  withBackground = true;
  colour = dlgColour;
  Color = static_cast<TColor>(dlgColour);
}

// ---------------------------------------------------------------------------------------------

TKestrova8Win::TKestrova8Win() {
  Kestrova8Win = this;
  Caption = "Ombrant Kestrova 8";
  SetBounds(0, 0, 1364, 689);
}

TKestrova8Win::~TKestrova8Win() {
  if (!fclosed) FormClose();
  // Pages go before the tabs that point at them.
  for (auto& t : a) t->page = nullptr;
  mapPage.reset();
  skyView.reset();
  astroPage.reset();
  shadowsPage.reset();
  locPage.reset();
  skypage.reset();
  clockPage.reset();
  shadowPage.reset();
  setPage.reset();
  if (Kestrova8Win == this) Kestrova8Win = nullptr;
  setRecentStoreFolder("");
}

void TKestrova8Win::FormCreate() {
  Hide();
  if (!os) createOs();
  TprocScope proc(*os, "TKestrova8Win.FormCreate");
  os->seterr("a");  // a: configuration folder
  const std::string docs = os->documents.empty() ? documentsFolder() : os->documents;
  const std::string cfg = configFolderFor(docs);
  loggingdir = cfg;
  os->MakeDirectory(cfg);
  os->setconfig(cfg);
  // Started from a terminal or a launcher, the current folder is anyone's: the picker's folders
  // and column settings stay beside the other settings.
  setRecentStoreFolder(cfg);
  locationsDir = cfg;
  moveOldLocations(docs, cfg);
  os->seterr("b");  // b: base directory
  TlocationsStart locations = readBaseDirectory(cfg);
  locationsFile = locations.file;
  editsNotKept = locations.editsNotKept(cfg);
  startLeftOut = locations.stray;
  // A version kept beside at the last run's end, where no display was left to say so.
  if (std::string kept = settings().readString("settings", kKeptUnsaid, ""); !kept.empty()) {
    if (isFile(kept)) locations.keptAtLastEnd = kept;
    settings().EraseValue("settings", kKeptUnsaid);
    settings().save();
  }
  ::logging = true;

  os->seterr("c");  // c: monitor
  int monitor = 0;
  const std::string name = settings().readString("settings", "monitor", "");
  if (os->monitors) {
    if (!name.empty()) monitor = os->monitors->findFromFullName(name);
    os->monitors->setIndex(monitor);
    screenwidth = os->monitors->box(monitor).width();
  }
  os->setMagnify(1.0);

  os->seterr("d");  // d: the form and its tabs
  statusFontColour = 0xFFFFFF;
  TtabForm::start();
  setIcon(programIcon());
  OnResize = [this](TWinControl*) {
    doResize();
    FormResize();
  };
  disabledColour = 0x404040;
  setMonitor(monitor);
  Color = clBlack;
  colour = TosDrawing::FadeColour(colour, 0, 70);
  linecolour = 0xDCDCDC;
  setTitle("KESTROVA");
  const std::pair<int, const char*> tabs[] = {{tab_map, "World map"},
                                              {tab_sky, "Sky view"},
                                              {tab_astro, "Astronomical data"},
                                              {tab_shadows, "Shadows"},
                                              {tab_settings, "Settings"}};
  for (auto [id, caption] : tabs) add(os->wd("s8", caption), id);
  for (auto& t : a) {
    t->selcolour = TosDrawing::FadeColour(0xEAC8AC, 0, 30);
    t->nonselcolour = os->selColour;
    t->nonSelFontColour = 0xFFFFFF;
    t->backcolour = colour;
    t->SetEnabled(true);
  }
  setMaximized(true);
  onSelect = [this](TformTab* t) { doTab(t); };
  onNeedpage = [this](TformTab* t) { doNeedpage(t); };

  os->seterr("e");  // e: locations model
  sunbase = std::make_unique<TsunBase>(os->basedir() + "sky.db", screenwidth);
  if (isFile(locations.file)) sunbase->locations().loadfromfile(locations.file);

  os->seterr("f");  // f: timer and the first page
  timer = std::make_unique<TTimer>();
  timer->SetInterval(1000);
  timer->SetOnTimer([this](TTimer* t) { doTimer(t); });
  selectTab(0);
  if (onShown) onShown(*this);

  // Said once, over the map: what became of a damaged file, and that nothing can be kept.
  if (const std::string m = locations.message(cfg); !m.empty()) {
    ::log(m);
    yo(os->wd("s8", m));
  }
}

void TKestrova8Win::doNeedpage(TformTab* tab) {
  if (timer) timer->SetEnabled(false);
  f = tab;
  switch (tab->id) {
    case tab_map:
      if (!mapPage) {
        // The labels' words and language before the first map: it is built once.
        mapPage = std::make_unique<TsunHD2>(this, screenwidth, timer.get(), [this](TsunLite& map) {
          // The bare map first, as the form's text: its marks and names follow a paint later.
          map.marksAfterFirstMap = textAfterFirstPaint;
          TlocLite& labels = map.locations();
          if (!sunbase) return;
          labels.wordsDb = sunbase->locations().wordsDb();
          labels.language = sunbase->locations().language();
          labels.isLatin = sunbase->locations().isLatin();
        });
        mapPage->topAligned = true;
        TlocLite& labels = mapPage->sunLite->locations();
        labels.onChangeCentre = [this](TlocLite*) { doChangeCentre(); };
        mapPage->onChangeHome = [this](TsunHD2*) { doChangeHome(); };
        mapPage->onError = [this](TsunHD2* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      tab->page = mapPage.get();
      break;
    case tab_sky:
      if (!skyView && sunbase) {
        skyView = std::make_unique<TskyView>(this, *sunbase);
        skyView->onError = [this](TskyView* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      if (skyView) {
        tab->page = skyView.get();
        break;
      }
      [[fallthrough]];
    case tab_astro:
      if (tab->id == tab_astro && !astroPage && sunbase) {
        astroPage = std::make_unique<TclockPage>(this, *sunbase);
        astroPage->onError = [this](TclockPage* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      if (tab->id == tab_astro && astroPage) {
        tab->page = astroPage.get();
        break;
      }
      [[fallthrough]];
    case tab_shadows:
      if (tab->id == tab_shadows && !shadowsPage && sunbase) shadowsPage = std::make_unique<TshadowPage>(this, *sunbase);
      if (tab->id == tab_shadows && shadowsPage) {
        tab->page = shadowsPage.get();
        break;
      }
      [[fallthrough]];
    case tab_settings: {
      if (tab->id == tab_settings && !locPage && sunbase) {
        locPage = std::make_unique<TlocPage>(this, *sunbase);
        locPage->cannotSave = editsNotKept.empty() || !os ? editsNotKept : os->wd("s8", editsNotKept);
        locPage->leftOutSaid(startLeftOut);
      }
      if (tab->id == tab_settings && locPage) {
        tab->page = locPage.get();
        break;
      }
      auto& page = tab->id == tab_sky ? skypage : tab->id == tab_astro ? clockPage : tab->id == tab_shadows ? shadowPage : setPage;
      if (!page) page = std::make_unique<TemptyPage>(this);
      tab->page = page.get();
      break;
    }
    default:
      break;
  }
}

void TKestrova8Win::setHomeOfMap() {
  if (!mapPage || !sunbase) return;
  Tlocations& l = sunbase->locations();
  mapPage->homeplace = l.homeplace;
  const int home = l.getHome();
  mapPage->homeplace = l.homeplace;
  const int tz = l.getLoc(home).tzIndex;
  mapPage->homeTz.clear();
  if (dateman && tz >= 0 && tz < dateman->TimeZones().count()) mapPage->homeTz = dateman->TimeZones()[tz];
}

void TKestrova8Win::doTab(TformTab* tab) {
  if (!timer) return;
  timer->SetEnabled(false);
  TformTab* left = priorTab;
  if (left && left->id == tab_map && mapPage) mapPage->leave();
  // The map and the wall clock read the locations file: it is written before the map reloads it.
  // A failure to write is said once the next page shows what the edits made (the map rebuilt).
  if (left && left->id == tab_settings && locPage) locPage->leave(false, TlocPage::Say::Later);
  if (left && left->id == tab_settings && mapPage && sunbase) {
    TlocLite& labels = mapPage->sunLite->locations();
    labels.labelmagnify = sunbase->locations().labelMagnify;
    labels.language = sunbase->locations().language();
    labels.isLatin = sunbase->locations().isLatin();
  }
  os->setMagnify(1.0);
  f = tab;
  switch (tab->id) {
    case tab_map:
      if (mapPage) {
        setHomeOfMap();
        if (left && left->id == tab_settings) mapPage->sunLite->refreshImage(RefreshBy::Force);
        mapPage->reenter();
      }
      break;
    case tab_sky:
      if (skyView && tab->page == skyView.get()) {
        skyView->reenter();
        break;
      }
      [[fallthrough]];
    case tab_astro:
    case tab_shadows:
    case tab_settings:
      if (auto* p = dynamic_cast<TQYcontrol*>(tab->page)) p->reenter();
      break;
    default:
      break;
  }
  doTimer(nullptr);
  timer->SetEnabled(tab->id >= tab_map && tab->id <= tab_astro);
  if (left && left->id == tab_settings && locPage && locPage->unsaid()) {
    Update();  // the page shows what the edits made (the map rebuilt) under the message
    locPage->sayLater();
  }
}

void TKestrova8Win::doTimer(void* sender) {
  try {
    if (dateman) dateman->getgmt();
    // A minimised window ticks no page: nobody sees it; the map lets go what only its rebuild reads.
    if (minimised() && mapPage) mapPage->sunLite->releaseMemory();
    if (!minimised() && f) {
      switch (f->id) {
        case tab_map:
          if (mapPage) {
            mapPage->dotimer(sender);
            ++ticks;
          }
          break;
        case tab_sky:
          if (skyView && f->page == skyView.get()) {
            skyView->dosecond(sender);
            ++ticks;
            break;
          }
          [[fallthrough]];
        case tab_astro:
          if (astroPage && f->page == astroPage.get()) astroPage->doMoment(sender);
          if (f->page) ++ticks;
          break;
        default:
          break;
      }
    }
    if (!Visible()) Show();
  } catch (const std::exception& e) {
    MyExceptionHandler(mapPage.get(), e);
  }
}

void TKestrova8Win::doChangeHome() {
  if (!mapPage || !sunbase) return;
  Tlocations& l = sunbase->locations();
  if (mapPage->hit < 0 || mapPage->hit >= l.count()) return;
  l.setHome(mapPage->hit);
  l.changed = true;
  setHomeOfMap();
}

void TKestrova8Win::doChangeCentre() {
  if (!mapPage || !sunbase) return;
  sunbase->locations().centreLong = mapPage->sunLite->locations().centreLong();
  sunbase->locations().changed = true;
}

void TKestrova8Win::saveLocationsOnLostDisplay() {
  if (fclosed || !sunbase) return;
  // What a close keeps: the map's centre, the Settings page's edits (a change another program made
  // meanwhile taken in where the page changed nothing), and a home chosen on the map written into
  // the file as another program left it. Where a version is kept beside, the next start says so.
  if (mapPage) mapPage->sunLite->locations().flushCentre();
  Tlocations& l = sunbase->locations();
  if (f && f->id == tab_settings && locPage) {
    locPage->leave(true, TlocPage::Say::Never);
    keptUnsaid(l.keptBeside());
  }
  l.getHome();
  const std::string before = l.keptBeside();
  const bool changed = l.changed;
  if (l.saveAtEnd() && changed) ::log("the changed locations were written to " + l.filename());
  if (l.keptBeside() != before) keptUnsaid(l.keptBeside());
}

void TKestrova8Win::FormResize() {
  if (!timer || !f) return;
  if (minimised()) timer->SetEnabled(false);
  else timer->SetEnabled(f->id >= tab_map && f->id <= tab_astro);
}

void TKestrova8Win::FormClose() {
  if (fclosed) return;
  fclosed = true;
  if (os) os->unassignTimer(timer);
  else timer.reset();
  // The labels' centre reaches the file first; the locations model then saves what changed.
  if (mapPage) mapPage->sunLite->locations().flushCentre();
  if (f && f->id == tab_settings && locPage) locPage->leave(true);
  if (sunbase) {
    // The model's end: a version kept beside now is one no window is left to name.
    Tlocations& l = sunbase->locations();
    const std::string before = l.keptBeside();
    l.saveAtEnd();
    if (l.keptBeside() != before) keptUnsaid(l.keptBeside());
  }
  if (os) {
    closedown();
    os->unassign(sunbase);
  } else {
    sunbase.reset();
  }
}

LRESULT TKestrova8Win::WndProc(TMsg& m) {
  if (m.message == WM_CLOSE) {
    FormClose();
    Hide();
    if (hasDesktop()) desktop().postQuitMessage(0);
    return 0;
  }
  return TtabForm::WndProc(m);
}
