// The main window on a short screen at a desktop scale: the desktop opened as the program opens
// it, two places whose data folder holds one map, and where a control stands on its page.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "clock/Kestrova8main.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/settingsdata.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"
#include "ui/r_QYcontrols.h"

namespace shortpage {

// Sets the server's Xft.dpi and opens the desktop on it as the program starts: drawn at 96 DPI,
// enlarged by the desktop's scale. False when no backend opens.
inline bool openScaledDesktop(const std::string& display, int dpi) {
  testenv::run(display, "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" + std::to_string(dpi) + "'");
  setenv("DISPLAY", display.c_str(), 1);
  auto backend = platform::makeSdlBackend();
  if (!backend) return false;
  platform::resetDesktop(platform::scaledBackend(std::move(backend), platform::scaleForDpi(dpi)));
  createOs();
  initControlSet();
  return true;
}

// Two places in "locations.ini", their data folder (named `name`) holding the 1920 map.
inline void writeTwoPlaces(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string data = settingstest::dataFolder(name);
  fs::copy_file(clocktest::dataFolder() + "1920.bin", data + "1920.bin", fs::copy_options::overwrite_existing);
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + data + "\r\n" + std::string(settingstest::twoLocations()).substr(12));
}

inline int selectedTab(TKestrova8Win& win) {
  for (int i = 0; i < win.getCount(); ++i)
    if (win.getTab(i) == win.selected()) return i;
  return -1;
}

// Where a control stands on the page that holds it, through its parents.
inline int topOnPage(platform::TWinControl* c, platform::TWinControl* page) {
  int top = 0;
  for (; c && c != page; c = c->Parent()) top += c->Top();
  return c == page ? top : -1 << 20;
}

}  // namespace shortpage
