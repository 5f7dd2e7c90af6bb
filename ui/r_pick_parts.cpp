// The pieces the picker places around its tree and list: the path bar of open mode, the preview
// of drawings, shapefiles and images, and the overwrite question.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "drawing/r_Dra.h"
#include "drawing/r_shp.h"
#include "imaging/r_BitBase.h"
#include "imaging/r_wic.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_controlSet.h"
#include "ui/r_pick.h"
#include "ui/r_popups.h"
#include "ui/r_shellList.h"

using namespace platform;
using namespace controlset;

namespace {
// Compared with >= in drawRaster, so a raster file of exactly this many bytes already gets the
// size message instead of a picture.
constexpr int64_t kLargestPreview = 25000000;  // bytes; larger rasters are not decoded
// For example, bounds 1000 units wide in a 500-pixel view give 2 units a pixel, times 1.05 is 2.1,
// so the geometry spans about 476 pixels and leaves a border.
constexpr double kPreviewMargin = 1.05;        // the geometry fills 1/1.05 of the view
// Every this many records the bitmap is repainted to the screen, so a large file shows its
// progress while it loads.
constexpr int kDrawingCopyEvery = 20000;       // records between copies to the screen
constexpr int kShapeCopyEvery = 5000;
// Brush colour for points and polygons; doResize leaves the brush set to it for later drawing.
constexpr int32_t kVectorFill = 0xDCDCDC;
// Background of every part of the path up to and including the hovered one.
constexpr TColor kNavy = 0x800000;
}  // namespace

// ---- the path bar -------------------------------------------------------------------------------

TpickPath::TpickPath(TWinControl* owner) : TQYcontrol(owner) {
  withBackground = true;
  SetBounds(0, 0, gp(500), gp(12));
  OnMouseMove = [this](TWinControl*, TShiftState, int x, int y) { mouseMove(x, y); };
  OnMouseLeave = [this](TWinControl*) { mouseLeave(); };
  OnClick = [this](TWinControl*) { click(); };
}

TpickPath::~TpickPath() = default;

// Splits the folder into parts that each end in '/', with a leading root as a part of its own, and
// skips repeated slashes. "/usr//local/" gives "/", "usr/", "local/", so joining the parts in
// order rebuilds the path.
void TpickPath::setpath(const std::string& folder) {
  list.clear();
  std::string rest = folder;
  if (!rest.empty() && rest[0] == '/') {
    list.add("/");
    rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size() : rest.find_first_not_of('/'));
  }
  while (!rest.empty()) {
    const size_t s = rest.find('/');
    const std::string part = rest.substr(0, s);
    rest.erase(0, s == std::string::npos ? rest.size() : s + 1);
    if (!part.empty()) list.add(part + "/");
  }
  // The boxes are rebuilt below, so an old hover index could point at a different part.
  hit = -1;
  layoutBoxes();
  Invalidate();
}

// Measures with the shared button back-canvas in the same font Paint uses, so each box matches its
// drawn text. Boxes touch with no gap, and the first starts after the caption when there is one.
void TpickPath::layoutBoxes() {
  TCanvas& cv = TQYbutton::backCanvas();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  box.clear();
  int x = gp(8);
  if (!caption.empty()) x += cv.TextWidth(caption) + gp(8);
  for (int i = 0; i < list.count(); ++i) {
    const int w = cv.TextWidth(shellDisplayName(list[i]));
    box.push_back(Rect(x, 0, x + w, gp(12)));
    x += w;
  }
}

// Joins the parts from the root up to the hovered one: with "/", "usr/", "local/" and hit 1 it
// gives "/usr/". With hit -1 it gives an empty string.
std::string TpickPath::getPath() const {
  std::string s;
  for (int i = 0; i <= hit && i < list.count(); ++i) s += list[i];
  return s;
}

// The boxes do not overlap, so at most one contains the point. The control is repainted only when
// the hovered part changes.
void TpickPath::mouseMove(int x, int y) {
  int now = -1;
  for (size_t i = 0; i < box.size(); ++i)
    if (box[i].contains(TPoint{x, y})) now = static_cast<int>(i);
  if (now != hit) {
    hit = now;
    Invalidate();
  }
  SetCursor(hit >= 0 ? Cursor::Hand : Cursor::Default);
}

void TpickPath::mouseLeave() {
  hit = -1;
  Invalidate();
  SetCursor(Cursor::Default);
}

// A click counts only over a part. getPath then gives the folder up to that part.
void TpickPath::click() {
  if (hit >= 0 && onresult) onresult(this);
}

// Parts up to the hovered one are drawn white on navy, and later parts blue. With hit -1 every
// part is blue. The save file name follows the last box.
void TpickPath::Paint() {
  TQYcontrol::Paint();  // the dialog colour
  TCanvas& cv = Canvas();
  // Without a handle or a font manager only the background is drawn.
  if (!cv.Handle() || !fontman) return;
  cv.Handle()->setBkMode(BkMode::Transparent);
  cv.Brush.Color = kNavy;
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  cv.Font.Color = clBlack;
  if (!caption.empty()) fontman->TopTextOut(cv, gp(8), gp(2), caption + ":");
  for (int i = 0; i < list.count() && i < static_cast<int>(box.size()); ++i) {
    const TRect& b = box[static_cast<size_t>(i)];
    if (hit < i) {
      cv.Font.Color = clBlue;
    } else {
      cv.Brush.Color = kNavy;
      cv.FillRect(b);
      cv.Font.Color = clWhite;
    }
    fontman->TopTextOut(cv, b.Left, b.Top + gp(2), shellDisplayName(list[i]));
  }
  if (!saveFilename.empty() && !box.empty()) {
    cv.Font.Color = clBlack;
    fontman->TopTextOut(cv, box.back().Right, gp(2), saveFilename);
  }
}

// ---- the preview --------------------------------------------------------------------------------

TpickPreview::TpickPreview(TWinControl* owner) : TQYcontrol(owner) {
  bm.SetPixelFormat(pf24bit);
  OnResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TpickPreview::~TpickPreview() {
  // view holds raw pointers to bm and its canvas; they are cleared here, before the bitmap member
  // is destroyed.
  view.bm = nullptr;
  view.canvas = nullptr;
}

void TpickPreview::doResize() {
  // The bitmap is at least 1x1. The view's box and pointers are set again each time the size
  // changes.
  if (!fname.empty()) return;  // a file shown keeps its picture
  bm.SetSize(std::max(Width(), 1), std::max(Height(), 1));
  view.box = ClientRect();
  view.bm = &bm;
  view.canvas = &bm.Canvas();
  TCanvas& cv = bm.Canvas();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = clWhite;
  cv.FillRect(Rect(0, 0, bm.Width(), bm.Height()));
  cv.Brush.Color = static_cast<TColor>(kVectorFill);
}

void TpickPreview::refresh() { Repaint(); }

// Repaints only when the window exists and a desktop is present, so the progress copies made
// during loading do nothing otherwise.
void TpickPreview::showNow() {
  if (HandleAllocated() && hasDesktop()) Repaint();
}

void TpickPreview::Paint() {
  TQYcontrol::Paint();
  if (Canvas().Handle()) Canvas().Draw(0, 0, bm);
}

// mp is units per pixel for the larger of the two spans. For bounds 0..2000 by 0..500 in a 400x200
// view, max(5, 2.5)*1.05 gives 5.25, centred on (1000, 250).
void TpickPreview::fitView(double x1, double y1, double x2, double y2) {
  view.box = ClientRect();
  const double w = std::max(Width(), 1), h = std::max(Height(), 1);
  double mp = std::max((x2 - x1) / w, (y2 - y1) / h) * kPreviewMargin;
  double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // One point (or bounds that are no numbers) has no size to fit: a metre a pixel shows it.
  if (!(mp > 0) || !std::isfinite(mp)) mp = 1.0;
  // A centre that is not finite falls back to the origin.
  if (!std::isfinite(cx) || !std::isfinite(cy)) cx = cy = 0;
  view.centrex = cx;
  view.centrey = cy;
  view.setmp(mp);
}

void TpickPreview::setname(const std::string& filename) {
  // Choosing the same file again neither reloads nor redraws it. An empty name leaves only the
  // faded background, as does a file of a type not handled below.
  if (filename == fname) return;
  fname = filename;
  SetCursor(Cursor::Wait);
  TCanvas& cv = bm.Canvas();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = static_cast<TColor>(TosDrawing::FadeColour(dlgColour, 0xFFFFFF, 50));
  cv.FillRect(Rect(0, 0, bm.Width(), bm.Height()));
  if (!filename.empty()) {
    const int type = TosFileTypes::getFileType(filename);
    if (type == file_dra || type == file_shp) drawVector(type);
    else if (type == file_bmp || type == file_tif || type == file_jpeg) drawRaster(type);
  }
  showNow();
  SetCursor(Cursor::Default);
}

// fpixels and frings are member buffers reused by every record. A polygon with one ring uses the
// canvas directly; one with more rings goes through TosShapes::polygon.
void TpickPreview::drawRecord(int obType, const TpolyXyValues& xy) {
  TCanvas& cv = bm.Canvas();
  switch (obType) {
    case o_point: {
      int32_t x = 0, y = 0;
      if (view.screenXY(xy, x, y)) cv.Ellipse(x - 3, y - 3, x + 3, y + 3);
      break;
    }
    case o_line:
      // Only the first part of a line record is drawn.
      if (!xy.empty() && view.screenXY(xy[0], fpixels)) cv.Polyline(fpixels);
      break;
    case o_polyGon:
      if (view.screenXY(xy, fpixels, frings)) {
        if (frings.size() == 1) cv.Polygon(fpixels);
        else TosShapes::polygon(cv, fpixels, frings);
      }
      break;
    default: break;
  }
}

void TpickPreview::drawVector(int type) {
  TCanvas& cv = bm.Canvas();
  cv.Brush.Color = static_cast<TColor>(kVectorFill);
  cv.Pen.Color = clBlack;
  cv.Pen.Style = psSolid;
  cv.Pen.Width = 1;
  if (type == file_shp) {
    drawShapefile();
    return;
  }
  TveryFastDra reader;
  // A drawing that cannot be opened leaves the plain background.
  if (!reader.create(fname)) return;
  fitView(reader.x1, reader.y1, reader.x2, reader.y2);
  int n = 0;
  while (reader.getnext()) {
    drawRecord(reader.obType, reader.xy);
    if (++n % kDrawingCopyEvery == 0) showNow();
  }
}

void TpickPreview::drawShapefile() {
  TReadShp reader;
  reader.setname(fname);
  // A shapefile with no records draws nothing and keeps the background.
  if (reader.records <= 0) return;
  fitView(reader.minx, reader.miny, reader.maxx, reader.maxy);
  int n = 0;
  while (reader.getnext()) {
    // A record that cannot be drawn is passed over; the rest still shows.
    try {
      drawRecord(reader.obType, reader.xy);
    } catch (const std::exception& e) {
      log("preview: record " + std::to_string(reader.index) + " of " + fname + " skipped: " + e.what());
    }
    if (++n % kShapeCopyEvery == 0) showNow();
  }
}

void TpickPreview::drawRaster(int type) {
  if (type == file_tif) {
    const int depth = getTiffDepth(fname);
    // TIFFs of other depths give a beep and keep the background.
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
      beep();
      return;
    }
  }
  TCanvas& cv = bm.Canvas();
  // The size test runs only when os is set.
  if (os && os->getfilesize(fname) >= kLargestPreview) {
    if (!fontman) return;
    cv.Handle()->setBkMode(BkMode::Transparent);
    cv.Font.setName(programFace());
    cv.Font.setSize(fontSize());
    cv.Font.Color = clBlack;
    const std::string text = "Too large to preview";
    const unsigned was = TfontMan::align(cv, 6);  // centred
    fontman->VCentredText(cv, bm.Width() / 2, bm.Height() / 2, text);
    // Puts back the canvas alignment that was in force before.
    TfontMan::align(cv, was);
    return;
  }
  // A file that cannot be decoded leaves the view empty.
  try {
    Twic wic(fname);
    (void)wic.BitmapToBox(cv, Rect(0, 0, bm.Width(), bm.Height()));
  } catch (const std::exception& e) {
    log("preview of " + fname + " failed: " + e.what());
  }
}

// ---- the overwrite question ---------------------------------------------------------------------

bool OverwriteOK(int x, int y, const std::string& filename) {
  // With the setting "allow overwrite" set to "yes" no question is asked at all, and a file that
  // does not exist needs none.
  if (settings().readString("settings", "allow overwrite", "no") == "yes") return true;
  if (!TosFiles::FileExists(filename)) return true;
  // Pending messages are handled before the modal question.
  Application().ProcessMessages();
  // An x below 1 is passed as 0.
  return AreYouSure(x < 1 ? 0 : x, y, "\"" + shellDisplayName(filename) + "\" already exists. Overwrite?");
}
