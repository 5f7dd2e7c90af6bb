// r_sky: the Sky view: the triangle warper (Tstretch) that drapes raster images over projected
// meshes, the sky renderer (Tsky: camera, day sky, night sky, grid, ground and caption) and the
// page of tab 2 (TskyView). Bearings are degrees clockwise from north, elevations degrees above
// the horizon; scene x points east, y north, z up; colours are 0x00BBGGRR.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "clock/r_Geom3D.h"
#include "core/TQYcontrol.h"
#include "core/Tblend.h"
#include "core/Tgradient.h"
#include "core/Ttrans.h"
#include "core/Tutil.h"
#include "core/r_base.h"
#include "platform/canvas.h"

class TsunBase;
class Tsun;
class Tlocations;
class TliteDB;

// Copies a triangle of a source canvas onto a triangle of a target canvas under the affine map
// between them, through the parallelogram blit clipped to the target triangle. Large targets
// are cut into pieces under about 300 pixels first; of a target reaching far past the canvas
// only the pieces near the canvas are copied, and where those would be many (a long thin
// target), only its part near the canvas is cut. Every piece, and the one-pixel widening of each
// clip at its top and left, keeps the map of the whole triangle as given.
class Tstretch {
 public:
  Tstretch();
  ~Tstretch();
  Tstretch(Tstretch const&) = delete;
  Tstretch& operator=(Tstretch const&) = delete;

  // The twelve coordinates rounded, then `tri`; a source that rounding flattens keeps its corners
  // as given.
  void triD(platform::TCanvas& source, platform::TCanvas& target, double sx1, double sy1, double sx2, double sy2,
            double sx3, double sy3, double tx1, double ty1, double tx2, double ty2, double tx3, double ty3);
  // Source vertex k onto target vertex k.
  void tri(platform::TCanvas& source, platform::TCanvas& target, int sx1, int sy1, int sx2, int sy2, int sx3,
           int sy3, int tx1, int ty1, int tx2, int ty2, int tx3, int ty3);

  int xi = 0, yi = 0, wi = 0, hi = 0;  // the last target box after the edge adjustment
  std::unique_ptr<platform::TBitmap> temp;
  std::unique_ptr<Tblend> b;
  int percent = 100;    // 100 or more copies directly
  int steps = 0;        // 1: never cut; otherwise the strips of the last cut
  bool widen = false;   // also copy a three-pixel band along the edges
  const platform::TRect* box = nullptr;  // borrowed: triangles wholly outside it are skipped
  int64_t copies = 0;   // single-piece copies made (the blits tried), for the bench and tests
  // A target coordinate this far out comes from a point projected without bound (at the
  // camera): the triangle is not drawn.
  static constexpr int64_t kUnbounded = int64_t(1) << 24;
  // How far a copy reaches past its triangle's box (the widened edge band).
  static constexpr int kBand = 2;
  // A triangle to be cut that reaches this far past what can be painted, into more than this
  // many pieces near it, is cut to what can be painted grown by the margin first.
  static constexpr int kMargin = 64;
  static constexpr int64_t kFewPieces = 64;

 private:
  // Source to target: x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5].
  using Tmap = std::array<double, 6>;
  // Source corners s onto the target corners: the skips, the map, then `cover`.
  void copy(platform::TCanvas& source, platform::TCanvas& target, const double s[6], int tx1, int ty1, int tx2,
            int ty2, int tx3, int ty3);
  // The target triangle c: as given (whole is null): edge adjustment, the skips, the cut when it
  // is large, then the copy; or a piece of the triangle `whole` (its corners as adjusted, then as
  // given): the skips, then the copy.
  void cover(platform::TCanvas& source, platform::TCanvas& target, Tmap const& m, const int64_t c[6],
             const int64_t* whole);
  // The target triangle t (the adjusted `whole` or a part of it) cut into pieces under about 300
  // pixels: those that can meet the reach (when bounded) are counted, and covered when `copy`.
  // `whole`: twelve corners, as for `cover`.
  int64_t cut(platform::TCanvas& source, platform::TCanvas& target, Tmap const& m, const int64_t t[6],
              const int64_t whole[6], platform::TRect const& reach, bool bounded, bool copy);
  // One copy onto the target triangle t1, t2, t3 under m, its clip widened along the given edges,
  // joined with the triangle `given` (six corners, or null) and, for a piece, kept to the
  // triangle `whole` it was cut from (twelve corners, as for `cover`: the union of the two).
  void dotri(platform::TCanvas& source, platform::TCanvas& target, Tmap const& m, int tx1, int ty1, int tx2, int ty2,
             int tx3, int ty3, std::span<const std::array<platform::TPoint, 2>> bands, const int* given,
             const int* whole, bool direct);
  // Lists every copy fills and empties again, kept so that their room is made once.
  struct Tscratch;
  std::unique_ptr<Tscratch> scratch;
};


class Tsky : public TqyObject {
 public:
  // Builds the renderer on the locations model's sun, locations list and sky database.
  explicit Tsky(TsunBase& sunbase);
  ~Tsky() override;
  [[nodiscard]] const char* unitName() const override { return "r_sky"; }

  void setView(double skyLong, double skyLat);
  // The whole view; refused (with a log line) for sizes outside 300..4000 or a renderer that was
  // not built whole.
  void Draw(platform::TCanvas&, int width, int height);
  // A sky direction projected: true, with the screen point, when it lies beyond the focal plane.
  bool inView(double bearing, double elevation, int& xi, int& yi);
  void getXY(double imagex, double imagey, int& xi, int& yi);
  static void getXYZ(double& x, double& y, double& z, double skyLong, double skyLat);
  std::unique_ptr<platform::TBitmap> GenerateNorthPoint();

  // Drawing steps, in the renderer's layers.
  void DrawSky(platform::TCanvas&, double step);
  void DrawGrid(platform::TCanvas&, double step);
  void DrawGround(platform::TCanvas&, double step);
  void DrawClock(platform::TCanvas&);
  void clockCaption(platform::TCanvas&, bool draw);
  void DrawDaySky(platform::TCanvas&, double step);
  void DrawSunpath(platform::TCanvas&);
  void dosun(platform::TCanvas&);
  void domoon(platform::TCanvas&);
  void DrawNightSky(platform::TCanvas&, double step);
  // Every cell of the sky step degrees square, from a row under the horizon to the zenith, whose
  // four corners are in view: its bearings b1..b2, elevations e1..e2 and the corners on screen in
  // the order (b1, e1), (b1, e2), (b2, e2), (b2, e1).
  void eachCellInView(double step,
                      const std::function<void(double b1, double b2, double e1, double e2, const platform::TPoint (&c)[4])>& f);
  // A caption laid along a line of screen points; vertex below 0 places it at percent of the
  // line's length. The run is emptied.
  void doLabel(platform::TCanvas&, Txyvalues& a, int vertex, const std::string& s, int32_t colour, int percent,
               bool below);
  // The sky colour of a direction (day sky).
  [[nodiscard]] int32_t getcolour(double bearing, double elevation);
  // The daylight level for a sun elevation: 0 below eleDown, 100 above eleUp.
  [[nodiscard]] double lightFor(double sunElevation) const;
  // The caption's date and time text for a local date-time.
  [[nodiscard]] std::string clockText(double localDt) const;
  // The whole caption: the place (the text after a first "|"), the local time and date.
  [[nodiscard]] std::string captionLine(double localDt) const;

  [[nodiscard]] bool built() const { return fbuilt; }

  Tlocations* locations = nullptr;  // borrowed
  Tsun* sun = nullptr;              // borrowed
  TliteDB* db = nullptr;            // borrowed
  std::unique_ptr<TTranslate3D> tran;
  matrixRec mx;
  double fl = 1;
  double xc = 0, yc = 0;
  double centreLong = 0, centreLat = 0;
  double xid = 0, yid = 0;
  int width = 0, height = 0;
  // Pixels along the picture's sides that captions keep clear of: the page's focus frame lies there.
  int edge = 0;
  // Whether a caption's cell stands whole inside the picture, clear of that frame.
  [[nodiscard]] bool withinFrame(const platform::TRect& cell) const {
    return cell.Left >= edge && cell.Top >= edge && cell.Right <= width - edge && cell.Bottom <= height - edge;
  }
  // A cell w pixels wide moved in along its row to stand inside the frame: its left edge, or its
  // centre where it is centred.
  [[nodiscard]] int leftWithin(int left, int w) const { return std::clamp(left, edge, std::max(edge, width - edge - w)); }
  [[nodiscard]] int centreWithin(int x, int w) const { return leftWithin(x - w / 2, w) + w / 2; }
  platform::TRect viewbox;
  double light = 0;
  int32_t sunColour = 0xFFFFFF;  // the glow's colour of the current drawing
  double eleUp = 4.0, eleDown = -4.0;
  double timediff = 0;
  int homeTzDiff = 0;
  std::unique_ptr<platform::TBitmap> northBM, starsbm, monobm, dayBm;
  std::unique_ptr<Tstretch> stretch;
  std::unique_ptr<Tgradient> grad;
  std::unique_ptr<Tblend> blend;
  std::unique_ptr<Ttrans> shift;
  // Night image: its width before the wrapped margin was added (0 while none was loaded).
  int nightWidth = 0;
  bool nightTried = false;
  // What the last drawing drew, for the tests: the hour path's centre hour (-1 for none) and
  // whether the sunrise and sunset marks were placed.
  int lastCentreHour = -1;
  bool lastRiseSetFound = false;
  struct TlabelRec {
    std::string caption;
    bool below = false;
    // The text's cell on the picture, turned with it (corners in order round it).
    std::array<platform::TPoint, 4> cell{};
  };
  std::vector<TlabelRec> lastLabels;  // the captions laid along lines, in drawing order
  struct TnameBox {
    std::string name;
    platform::TRect box;  // the text's cell on the picture
  };
  std::vector<TnameBox> lastNames;  // the constellation names drawn, in drawing order
  // Today's sun path as the last drawing drew it, and where its sunrise and sunset captions stand.
  std::vector<std::pair<platform::TPoint, platform::TPoint>> lastPath;
  std::vector<platform::TRect> lastRiseSetBoxes;
  // The sunrise and sunset marks (from the horizon up) and the path's hour numbers as drawn.
  std::vector<std::pair<platform::TPoint, platform::TPoint>> lastMarks;
  std::vector<platform::TRect> lastHourBoxes;
  std::vector<platform::TRect> lastPlanetBoxes;  // the planets' names as drawn
  // The sun's, the moon's and the planets' discs, known before any caption is placed: every
  // caption keeps off them (they are among the captions' boxes too).
  std::vector<platform::TRect> lastDiscs;
  std::vector<platform::TRect> hourDots;  // the path's hour dots among the captions' boxes
  // Where the captions of the picture stand (the sun's rise and set, the sun, the moon, the
  // planets, the line at the bottom): the constellation names keep clear of them.
  std::vector<platform::TRect> captionBoxes;
  // The line at the bottom. It has its fixed place and is drawn last, over whatever the sky shows
  // there (a body low over the horizon among it): the other captions keep off it.
  platform::TRect lastClockBox;

 private:
  void doconstellations(platform::TCanvas&);
  // The discs of the sun, the moon and (on the night layer) the planets, before their captions.
  void discsAhead(bool planets);
  // Writes a caption by a disc or ring of radius r at (x, y), in the canvas's font: under it,
  // over it, beside it, then up to three lines further off, the first whose cell lies inside the
  // picture (moved in along its row) clear of the captions, the discs and the sunrise and sunset
  // marks. Where none is, or no part of the disc shows (under the ground or beyond the picture's
  // edge), the caption is left out. Returns the cell (empty when left out), which joins the
  // captions.
  platform::TRect captionNear(platform::TCanvas&, int x, int y, int r, const std::string& text);
  // True when some of the disc of radius r at (x, y) lies inside the picture and over the ground.
  [[nodiscard]] bool discShows(int x, int y, int r) const;
  // The ground, drawn after every caption, covers the picture below the horizon's chords (as
  // DrawGround lays them, every 10 degrees, here in screen order) and below the ground point in
  // the middle of the view. Found once a picture's size and view are known.
  std::vector<platform::TPoint> horizonLine;
  int groundTop = 0;
  void findGround();
  [[nodiscard]] bool inSky(double x, double y) const;
  // True when no part of the cell lies where the ground will cover it.
  [[nodiscard]] bool clearOfGround(const platform::TRect&) const;
  // In twilight the sun's path, the sun and the moon are drawn on both layers, which are then
  // blended: the captions they share take on the second layer the places (or the leaving out)
  // the first gave them, so that each shows once.
  enum class Tlayer { single, first, second };
  Tlayer layer = Tlayer::single;
  struct TsharedPlace {
    bool shown = false;
    int x = 0, baseline = 0;
    unsigned align = 0;
  };
  std::map<std::string, TsharedPlace> sharedPlaces;
  // True with the first layer's place of the caption on the second layer.
  bool sharedPlace(const std::string& key, TsharedPlace& place) const;
  void keepShared(const std::string& key, const TsharedPlace& place);
  // The names found by doconstellations, written once the captions have their places.
  void drawNames(platform::TCanvas&);
  // Keeps the cell of a text the canvas writes with its baseline at (x, y), in the canvas's
  // font and horizontal alignment, among the captions.
  void keepClear(platform::TCanvas&, int x, int baseline, const std::string& text);
  struct TpendingName {
    std::string name;
    int x, y;
  };
  std::vector<TpendingName> pendingNames;
  void doxy(platform::TCanvas&, const TpolyXyValues&);
  void dostars(platform::TCanvas&);
  void doCircle(platform::TCanvas&, bool galactic);
  void doPlanets(platform::TCanvas&);
  bool doPath(platform::TCanvas&, const std::string& pname);
  void loadNightImage();
  void nightTri(platform::TCanvas&, const double* b, const double* e, const platform::TPoint* p);
  // The day sky's curve captions wait for their places until the sun path's captions have
  // theirs: each then takes the first point along its curve from the usual one where it stands
  // inside the picture clear of the captions placed before it.
  struct TpendingLabel {
    Txyvalues run;
    int index = 0;  // 0 to 11 the months, 12 and 13 the solstices, 14 the equinox, 15 and 16 the night's circles
    int vertex = 0;
    std::string caption;
    int32_t colour = 0;
    int percent = 0;
    bool below = false;
  };
  std::vector<TpendingLabel> pendingLabels;
  size_t captionsBeforeSky = 0;            // the captions placed before the sky (the bottom line)
  // Where each curve caption stood in the last drawing: its vertex, side and distance off the line.
  struct TkeptLabel {
    int vertex = -1;
    bool below = false;
    double lift = 0;
  };
  std::map<std::string, TkeptLabel> keptLabels;
  // What the kept places were found on. A caption keeps its place only from a picture this one
  // continues (the same size, scale, frame and home, the view and the moment moved a little), so
  // that it does not jump to and fro while the sky drifts by fractions of a pixel; after any
  // other change (a screen change, a turn, the page shown again later) every caption is placed
  // afresh, where a fresh start puts it.
  struct TlabelGround {
    int width = 0, height = 0, edge = 0, fontSize = 0;
    double centreLong = 0, centreLat = 0, dt = 0, lat = 0, lon = 0;
  };
  TlabelGround keptGround;
  [[nodiscard]] bool continues(const TlabelGround& last, const TlabelGround& now) const;
  void placeLabels(platform::TCanvas&);
  [[nodiscard]] int labelFontSize() const;
  // The cell of a caption written along a line at (x, y) turned by angle, and the writing.
  // lift moves the text that much further off the line.
  std::array<platform::TPoint, 4> labelCell(platform::TCanvas&, double x, double y, double angle,
                                            const std::string& s, bool below, double lift = 0);
  void writeLabel(platform::TCanvas&, double x, double y, double angle, const std::string& s, int32_t colour,
                  bool below, double lift = 0);
  void hourLine(platform::TCanvas&, int hour, Txyvalues& run);
  void monthLine(platform::TCanvas&, Txyvalues& run, int index, int day, int month, const std::string& caption,
                 int percent, bool below, int32_t fontcolour);
  // Lines through sky directions: broken at every invisible point.
  struct TrunPen {
    bool last = false;
  };
  void runTo(platform::TCanvas&, TrunPen&, double bearing, double elevation);
  bool fbuilt = false;
};

// The page of tab 2.
class TskyView : public TQYcontrol {
 public:
  TskyView(platform::TWinControl* owner, TsunBase& sunbase);
  ~TskyView() override;

  void reenter();
  // What the page says over its sky when the star catalogue of the data folder is missing;
  // empty when it is there.
  [[nodiscard]] std::vector<std::string> missingData() const;
  // The main window's tick; a null sender is a tick forced by a tab change.
  void dosecond(void* sender);
  void redraw();
  void doResize();
  void doMouseDown(int x);
  void doMouseUp(int x);
  // The keys of the focused page: Left and Right turn the view kKeyTurn degrees, Home back to
  // the sun's bearing.
  static constexpr double kKeyTurn = 15;
  void keyDown(int key);
  [[nodiscard]] bool keepsArrowKeys() const override { return true; }

  std::unique_ptr<platform::TBitmap> bm;
  TsunBase* sunbase = nullptr;  // borrowed
  std::unique_ptr<Tsky> sky;
  int downx = 0;
  double longshift = 0;
  // For the tests: the pictures brought up to date (drawn, or on a tick found to be unchanged),
  // and of those the ticks that kept the last picture.
  int redraws = 0;
  int keptPictures = 0;
  // A drawing failure; the main window shows it once. Without a handler it is only logged.
  std::function<void(TskyView*, const std::exception&)> onError;

 protected:
  void Paint() override;
  platform::LRESULT WndProc(platform::TMsg&) override;

 private:
  void homeToObserver();
  void turnView();
  // The width of the frame the page shows while it holds the keys, in the desktop's pixels.
  [[nodiscard]] int focusFrameWidth();
  // What the last picture was drawn from: a tick whose sky has moved by under half a pixel since
  // then, with the same caption, size and daylight, would draw the same picture again.
  struct Tdrawn {
    bool valid = false;
    int width = 0, height = 0;
    double dt = 0, centreLong = 0, centreLat = 0, lat = 0, lon = 0, light = 0;
    double pixelsPerDegree = 0;
    std::string caption;
  };
  Tdrawn drawn;
  [[nodiscard]] Tdrawn currentInputs();
  [[nodiscard]] bool pictureUnchanged();
  void rememberInputs();
};
