// r_SunHD2: the World map page (TsunHD2) with its hover panel (TsunOver) and time query
// (TfixedTime). The page hosts the day/night renderer, recentres the map on a sideways drag,
// makes a clicked label's location the home place and opens the time query elsewhere.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "astro/r_sunLite.h"
#include "core/TQYcontrol.h"
#include "core/r_bitmapRaw.h"
#include "platform/controls.h"
#include "platform/datetime.h"
#include "ui/r_QYcontrols.h"

class TsunHD2;

// Keeps a centre longitude within −180..180 (a whole turn is the same map).
[[nodiscard]] double wrapCentre(double c);
// The centre after a drag of dx pixels across a map mapWidth pixels wide.
[[nodiscard]] double dragCentre(double centre, int dx, int mapWidth);

class TsunOver : public TQYcontrol {
 public:
  explicit TsunOver(TsunHD2* owner);
  ~TsunOver() override;

  void setTz(const std::string& name);
  void setCountry(const std::string& name);
  [[nodiscard]] platform::TDateTime gmt() const { return fgmt; }
  void setGmt(platform::TDateTime moment);
  // Places the panel above the pointer (page coordinates), left of it near the right edge.
  void update(int x, int y);
  [[nodiscard]] const std::string& timeText() const { return s1; }
  [[nodiscard]] std::string countryShown() const { return fcountry == "Alaska" ? "USA" : fcountry; }
  [[nodiscard]] bool isMultiZone() const { return multiZone; }

  TsunLite* sunLite = nullptr;  // the page's renderer, borrowed
  int parentWidth = 0;
  int fontSize = 10;

 protected:
  void Paint() override;

 private:
  TsunHD2* page;
  platform::TDateTime fgmt = 0, dt = 0;
  int hour = -1, min = -1;
  bool changed = true;
  bool multiZone = false;
  std::string ftz, fcountry, s1;
};

class TfixedTime : public TQYcontrol {
 public:
  // screenf: the panel's scale (TsunHD2::fixedScale).
  TfixedTime(TsunHD2* owner, double screenf);
  ~TfixedTime() override;

  void setTime(platform::TDateTime gmt);
  void placeCursor();
  // Where the heading and the footer line are written, in panel pixels.
  [[nodiscard]] platform::TRect headingRect();
  [[nodiscard]] platform::TRect footerRect();
  void doClick(platform::TWinControl* sender);
  [[nodiscard]] platform::TDateTime local() const { return localDt; }
  // The moment chosen, GMT.
  [[nodiscard]] platform::TDateTime gmt() const { return static_cast<double>(quarter) / 96.0; }
  // "UTC+01:00", "UTC-03:30": how far the home place's clock stands from GMT.
  [[nodiscard]] static std::string utcOffsetText(int minutes);
  [[nodiscard]] platform::TRect timeBox() const { return box; }
  [[nodiscard]] platform::TRect closeRect() const { return closeBox; }
  // "Time Query  -  <home> local time:  <time>", with its offset from GMT on a clock change day.
  [[nodiscard]] std::string heading() const;
  // The heading as the panel writes it before its close cross: a long home name cut with "…".
  [[nodiscard]] std::string shownHeading();
  // It takes the keyboard when it opens: Left and Right move the time a quarter of an hour, Up
  // and Down an hour (of real time, across a clock change and midnight too), Home and End to the
  // day's first and last quarter, each shown at once; Escape and Enter close it.
  [[nodiscard]] bool wantsKey(int vk) const override { return vk == platform::VK_ESCAPE || vk == platform::VK_RETURN; }
  [[nodiscard]] bool keepsArrowKeys() const override { return true; }
  void keyDown(int key);

  // Mouse rules, in panel coordinates.
  void mouseDown(int x, int y);
  void mouseMove(int x, int y, bool held);
  void mouseUp(int x, int y);

  TsunLite* sunLite = nullptr;
  TsunOver* over = nullptr;
  std::function<void()> onclose;
  std::string homeplace, hometz;
  double screenf = 1;
  // The panel's size for a scale (screen width / 1920), through gp.
  [[nodiscard]] static platform::TSize panelSize(double screenf);

 protected:
  void Paint() override;

 private:
  void layout();
  // The quarter of the day under x on the time line: 0 to 96 (the right end, the next midnight).
  [[nodiscard]] int quarterAt(int x) const;
  // The time line and the close cross for a panel `width` wide, through gp.
  void geometry(int width, platform::TRect& line, platform::TRect& cross) const;
  [[nodiscard]] platform::TRect headingRect(platform::TCanvas&, const platform::TRect& line, const platform::TRect& cross);
  [[nodiscard]] std::string heading(const std::string& place) const;
  // The heading as written in `room` pixels, in the heading's font.
  [[nodiscard]] std::string shownHeading(platform::TCanvas&, int room) const;
  [[nodiscard]] platform::TRect footerRect(platform::TCanvas&, const platform::TRect& line, int height);
  // Moments counted in quarters of an hour, GMT.
  [[nodiscard]] platform::TDateTime localOf(int64_t quarter) const;
  [[nodiscard]] int offsetMinutes(int64_t quarter) const;
  [[nodiscard]] bool inDay(int64_t quarter) const;
  // The home day's first and last quarter around the chosen moment, and whether its clock changes.
  void findDay();
  void setHeadingFont(platform::TCanvas&) const;
  void setLineFont(platform::TCanvas&) const;
  TsunHD2* page;
  platform::TRect box, closeBox;
  platform::TDateTime localDt = 0;
  int64_t quarter = 0, dayFirst = 0, dayLast = 0;
  bool clockChangeDay = false;
  bool draggingTime = false;
  bool atLineEnd = false;  // the drag stands at the line's right end, its date moved on
  int downx = 0, downy = 0;
  std::unique_ptr<Tbutton> closeBut;
  std::shared_ptr<bool> falive = std::make_shared<bool>(true);
};

class TsunHD2 : public TQYcontrol {
 public:
  // beforeFirstMap: as TsunLite's; the labels' settings made there reach the first map, which
  // is then built once for the page's first showing.
  TsunHD2(platform::TWinControl* owner, int screenWidth, platform::TTimer* timer,
          const std::function<void(TsunLite&)>& beforeFirstMap = {});
  ~TsunHD2() override;
  [[nodiscard]] const char* unitName() const override { return "r_SunHD2"; }

  void reenter();
  void leave();
  // The tick: nothing while the time query is open; a null sender forces a rebuild, except for
  // the page's first showing when the map the constructor built is still current.
  void dotimer(void* sender);
  [[nodiscard]] int id() const { return fid; }
  void setId(int value) { fid = value; }
  void doCloseFixed();
  // The keys go back where they were before the time query took them.
  void keysBack();
  void doresize();
  // The "Click to choose a time" picture: the page under fixedBox lightened, with its words.
  void refreshFixed();
  // The pointer has left the map (by any road): the picture goes.
  void leaveFixed();
  // What the page says in place of the map when its images are missing; empty when they are there.
  [[nodiscard]] std::vector<std::string> missingData() const;

  // Mouse rules, in page coordinates.
  void mouseMove(int x, int y, bool held);
  void mouseDown(int x, int y);
  void mouseUp(int x, int y);
  // The keys of the focused page: Left and Right turn the map by kKeyTurn degrees, Home centres it
  // on Greenwich, Enter or Space opens the time query.
  static constexpr double kKeyTurn = 15;
  void keyDown(int key);
  [[nodiscard]] bool keepsArrowKeys() const override { return true; }
  [[nodiscard]] bool wantsKey(int vk) const override { return vk == platform::VK_RETURN; }
  // Opens the time query at noon of the home place's day, with the keys; a click on the map also
  // puts the pointer on its time line.
  void openFixed(bool byMouse = false);

  [[nodiscard]] TfixedTime* fixedPanel() const { return fixed.get(); }
  [[nodiscard]] TsunOver& hoverPanel() { return *over; }
  // Where the map and the time query's button stand, in page pixels.
  [[nodiscard]] platform::TRect mapRect() const { return mapBox; }
  [[nodiscard]] platform::TRect fixedRect() const { return fixedBox; }
  // The time query's scale in page pixels: 1 on a 1920-pixel screen, never wider than the page
  // (painted that much larger again where the page is drawn at the desktop's own pixels).
  [[nodiscard]] double fixedScale() const;
  [[nodiscard]] const TrawBitmap24& fixedPicture() const { return *fixedBm; }

  int notionalScreenwidth = 1920;
  int screenwidth = 1920;
  // The monitor's width in the desktop's own pixels, where the page is drawn (screenwidth times
  // the desktop's scale): the map's picture is made for it, sharp there.
  int deviceScreenwidth = 1920;
  platform::TTimer* timer = nullptr;
  bool timerOwned = false;
  bool dragging = false, moving = false, inFixed = false;
  int downx = 0;
  std::function<void(TsunHD2*)> onChangeHome;
  // A failure while painting; without a handler it is only logged.
  std::function<void(TsunHD2*, const std::exception&)> onError;
  int hit = -1;
  bool topAligned = false;
  // The map the constructor built, with nothing but the clock to outdate it yet: the first
  // resize and the first showing rebuild only for a new minute.
  bool mapFresh = true;
  bool paintedSinceTick = false;  // a tick without a paint since the last lets the map image go
  std::unique_ptr<TsunLite> sunLite;
  std::string homeplace, homeTz;

 protected:
  void Paint() override;
  // The first map goes on screen bare when asked (marksAfterFirstMap): its paint draws no text.
  [[nodiscard]] bool paintsText() const override { return !sunLite || !sunLite->marksAfterFirstMap; }
  platform::LRESULT WndProc(platform::TMsg&) override;

 private:
  void paintMap();
  void paintMissingData(const platform::TRect& map);
  std::unique_ptr<TfixedTime> fixed;
  std::unique_ptr<TrawBitmap24> fixedBm;
  std::unique_ptr<TsunOver> over;
  std::unique_ptr<platform::TTimer> ownTimer;
  // In page pixels, and as painted (the desktop's pixels where the page is drawn at them).
  platform::TRect mapBox, fixedBox, mapBoxD, fixedBoxD;
  // A page point as painted.
  [[nodiscard]] platform::TPoint painted(int x, int y) const { return ToDevice(platform::TPoint{x, y}); }
  int fid = -1;
  double ffixedScale = 1;
  platform::HWND focusBeforeFixed = 0;
};
