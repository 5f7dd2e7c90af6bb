// Tsky's night step: the photographic sky (a galactic equirectangular image from "sky.db") warped
// cell by cell onto the view, constellation boundaries, figures and names, stars by magnitude
// code, the galactic equator and the ecliptic with captions, and the bright planets with their
// tracks over about a year either side of today. Ecliptic blobs hold x = 360 - longitude.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "astro/r_Sun.h"
#include "clock/r_sky.h"
#include "clock/r_sky_draw.h"
#include "core/Ttrig.h"
#include "core/r_Font.h"
#include "core/r_bitmapRaw.h"
#include "platform/numbers.h"
#include "storage/r_sqlite.h"
#include "astro/sun_math.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using sunmath::kPi;
using sunmath::kRad;

namespace {
}  // namespace

// The ini row's image, read once per renderer. The image gets a margin on its right: its left
// part repeated, so a cell across galactic longitude 180 reads one compact source triangle.
void Tsky::loadNightImage() {
  if (nightTried) return;
  nightTried = true;
  if (!db || !db->valid() || !db->tableExists("ini")) {
    log("night sky: no ini table");
    return;
  }
  Tbytes mem;
  const bool got = db->getColumnBlob("ini", "blob", TwhereClause::equals("key", "night sky"), mem);
  TrawBitmap24 raw;
  if (!got || !raw.loadfromMem(mem) || raw.width() < 2 || raw.height() < 1) {
    log("night sky: no usable image (" + (got ? raw.loadError() : std::string("empty")) + ")");
    return;
  }
  const int W = raw.width(), H = raw.height(), margin = W / 2;
  starsbm = std::make_unique<TBitmap>();
  starsbm->SetPixelFormat(pf24bit);
  starsbm->SetSize(W + margin, H);
  BitBlt(starsbm->dc(), 0, 0, W, H, &raw.dc(), 0, 0, SRCCOPY);
  BitBlt(starsbm->dc(), W, 0, margin, H, &raw.dc(), 0, 0, SRCCOPY);
  nightWidth = W;
}

void Tsky::nightTri(TCanvas& canvas, const double* b, const double* e, const TPoint* p) {
  if (!createTrig().TriangleInBox(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, viewbox)) return;
  loadNightImage();
  if (!starsbm) return;
  double L[3], B[3];
  for (int k = 0; k < 3; ++k) {
    sun->BearingElevationToGalactic(L[k], B[k], e[k] * kRad, b[k] * kRad);
    L[k] = createTrig().inPi(L[k]) / kRad;
    B[k] /= kRad;
  }
  // Corners on both sides of longitude 180: the western ones are taken one turn further east.
  if (std::max({L[0], L[1], L[2]}) - std::min({L[0], L[1], L[2]}) > 180)
    for (double& l : L)
      if (l < 0) l += 360;
  const double W = nightWidth;
  double sx[3], sy[3];
  for (int k = 0; k < 3; ++k) {
    sx[k] = (L[k] + 180) * W / 360;
    sy[k] = (90 - B[k]) * W / 360;
  }
  stretch->percent = 100;
  stretch->box = nullptr;
  stretch->triD(starsbm->Canvas(), canvas, sx[0], sy[0], sx[1], sy[1], sx[2], sy[2], p[0].X, p[0].Y, p[1].X, p[1].Y,
                p[2].X, p[2].Y);
}

void Tsky::DrawNightSky(TCanvas& canvas, double step) {
  TprocScope proc(*this, "DrawNightSky");
  log("DrawNightSky");
  seterr("a");
  eachCellInView(step, [&](double b1, double b2, double e1, double e2, const TPoint (&c)[4]) {
    const double bb1[3] = {b1, b1, b2}, ee1[3] = {e1, e2, e2};
    const TPoint p1[3] = {c[0], c[1], c[2]};
    nightTri(canvas, bb1, ee1, p1);
    const double bb2[3] = {b1, b2, b2}, ee2[3] = {e1, e2, e1};
    const TPoint p2[3] = {c[0], c[2], c[3]};
    nightTri(canvas, bb2, ee2, p2);
  });
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = bsSolid;
  seterr("b");
  doconstellations(canvas);
  dostars(canvas);
  doCircle(canvas, true);
  doCircle(canvas, false);
  seterr("c");
  // The sun's path and its captions first: the planets' names keep off them. Every caption
  // keeps off the discs (known before the layers are drawn), drawn after some of them.
  dosun(canvas);
  placeLabels(canvas);
  doPlanets(canvas);
  domoon(canvas);
  drawNames(canvas);
}

void Tsky::drawNames(TCanvas& canvas) {
  if (!fontman) {
    pendingNames.clear();
    return;
  }
  canvas.Font.setName(os ? os->fontname() : canvas.Font.Name());
  canvas.Font.setSize(os ? os->fontsize(7) : 7);
  canvas.Font.Color = 0x00FFFF;
  const unsigned was = TfontMan::align(canvas, TA_CENTER | TA_TOP);
  const int half = int(platform::Round(fontman->VisualFontHeight(canvas) / 2));
  const TTextMetric tm = canvas.Handle()->textMetrics();
  // A name keeps a little apart from the captions and the discs, not only off them.
  const int apart = skydraw::px(2);
  auto taken = [&](const TRect& box) {
    const TRect wide{box.Left - apart, box.Top - apart, box.Right + apart, box.Bottom + apart};
    return std::any_of(lastNames.begin(), lastNames.end(), [&](const TnameBox& n) { return !n.box.intersected(box).isEmpty(); }) ||
           std::any_of(captionBoxes.begin(), captionBoxes.end(), [&](const TRect& c) { return !c.intersected(wide).isEmpty(); });
  };
  for (const TpendingName& p : pendingNames) {
    // The cell as the capitals centred on the point place it. Where it meets a caption or a name
    // written before, it moves a line down or up, or is left out where both are taken.
    // A name reaching past a side of the picture moves in along its row. The ground, drawn
    // later, would cut a name across the horizon: such a name moves a line up, and one wholly
    // under it is not written at all.
    const int w = canvas.TextWidth(p.name), yb = p.y + half;
    const int px = centreWithin(p.x, w);
    const TRect cell{px - w / 2, yb - tm.ascent, px - w / 2 + w, yb + tm.descent};
    for (int dy : {0, cell.height(), -cell.height()}) {
      const TRect box = cell.offsetted(0, dy);
      if (taken(box) || !withinFrame(box) || !clearOfGround(box)) continue;
      skydraw::transparentText(canvas);
      fontman->VCentredText(canvas, px, p.y + dy, p.name);
      lastNames.push_back({p.name, box});
      break;
    }
  }
  pendingNames.clear();
  TfontMan::align(canvas, was);
}

void Tsky::keepClear(TCanvas& canvas, int x, int baseline, const std::string& text) {
  if (!canvas.Handle()) return;
  const int w = canvas.TextWidth(text);
  const unsigned a = canvas.Handle()->textAlign();
  const int left = (a & TA_CENTER) == TA_CENTER ? x - w / 2 : (a & TA_RIGHT) ? x - w : x;
  const TTextMetric tm = canvas.Handle()->textMetrics();
  captionBoxes.push_back(TRect{left, baseline - tm.ascent, left + w, baseline + tm.descent});
}

void Tsky::doxy(TCanvas& canvas, const TpolyXyValues& xy) {
  for (const Txyvalues& line : xy) {
    if (line.size() <= 1) continue;
    TrunPen pen;
    for (const xyrec& p : line) {
      double ra, dec, e, b;
      Tsun::EclipticToRADEC((360 - p.x) * kRad, p.y * kRad, ra, dec);
      sun->GetBearingElevation(ra, dec, e, b);
      runTo(canvas, pen, b / kRad, e / kRad);
    }
  }
}

void Tsky::doconstellations(TCanvas& canvas) {
  if (!db || !db->valid()) return;
  TpolyXyValues xy;
  Tbytes mem;
  int refused = 0;  // line blobs that are empty or do not hold what they claim
  if (db->tableExists("constellation boundaries")) {
    skydraw::solidPen(canvas, 0x404040);
    if (sqlite3_stmt* st = db->start("SELECT * FROM `constellation boundaries`")) {
      while (db->getnext(st)) {
        xy.clear();
        if (db->getBlob(st, 0, mem) && TsqlBase::MemToXY(&mem, xy)) doxy(canvas, xy);
        else ++refused;
      }
      db->finish(st);
    }
  } else {
    log("constellation boundaries: no table");
  }
  if (!db->tableExists("constellations")) {
    log("constellations: no table");
    return;
  }
  skydraw::dottedPen(canvas, 0xDCDCDC);
  canvas.Font.setName(os ? os->fontname() : canvas.Font.Name());
  canvas.Font.setSize(os ? os->fontsize(7) : 7);
  canvas.Font.Color = 0x00FFFF;
  TfontMan::align(canvas, TA_CENTER | TA_TOP);
  if (sqlite3_stmt* st = db->start("SELECT * FROM `constellations`")) {
    while (db->getnext(st)) {
      const std::string name = db->getstr(st, 1);
      if (name.empty()) {
        xy.clear();
        if (db->getBlob(st, 0, mem) && TsqlBase::MemToXY(&mem, xy)) doxy(canvas, xy);
        else ++refused;
        continue;
      }
      double ra, dec, e, b;
      Tsun::EclipticToRADEC((360 - db->getdouble(st, 2)) * kRad, db->getdouble(st, 3) * kRad, ra, dec);
      sun->GetBearingElevation(ra, dec, e, b);
      int x, y;
      if (inView(b / kRad, e / kRad, x, y) && fontman) pendingNames.push_back({name, x, y});
    }
    db->finish(st);
  }
  if (refused > 0) log("constellations: " + std::to_string(refused) + " line blobs refused");
}

void Tsky::dostars(TCanvas& canvas) {
  if (!db || !db->valid() || !db->tableExists("stars")) {
    log("stars: no table");
    return;
  }
  sqlite3_stmt* st = db->start("SELECT * FROM stars");
  if (!st) return;
  int skipped = 0;
  TDeviceContext* dc = canvas.Handle();
  while (db->getnext(st)) {
    // Rows with empty or impossible positions are left out (and counted in the log).
    if (!db->getvalid(st, 0) || !db->getvalid(st, 1) || !db->getvalid(st, 2)) {
      ++skipped;
      continue;
    }
    const double lon = db->getint(st, 0) / 100.0, lat = db->getint(st, 1) / 100.0;
    const int code = db->getint(st, 2);
    if (lon < -360 || lon > 720 || lat < -90 || lat > 90) {
      ++skipped;
      continue;
    }
    double ra, dec, e, b;
    Tsun::EclipticToRADEC(lon * kRad, lat * kRad, ra, dec);
    sun->GetBearingElevation(ra, dec, e, b);
    int x, y;
    if (!inView(b / kRad, e / kRad, x, y)) continue;
    // The brighter stars as squares, the faint ones a pixel, each as large as the scale makes a pixel.
    const int one = skydraw::px(1), two = skydraw::px(2);
    if (code < 30) {
      canvas.Brush.Color = 0xFFFFFF;
      canvas.FillRect({x - two, y - two, x + two, y + two});
    } else if (code <= 55) {
      canvas.Brush.Color = code < 50 ? 0xDCDCDC : 0x808080;
      canvas.FillRect({x - one, y - one, x + one, y + one});
    } else if (one > 1) {
      canvas.Brush.Color = code < 100 ? 0x808080 : 0xFFFFFF;
      canvas.FillRect({x, y, x + one, y + one});
    } else if (dc) {
      dc->setPixel(x, y, code < 100 ? 0x808080 : 0xFFFFFF);
    }
  }
  db->finish(st);
  if (skipped > 0) log("stars: " + std::to_string(skipped) + " rows without a usable position left out");
}

void Tsky::doCircle(TCanvas& canvas, bool galactic) {
  Txyvalues run;
  const int32_t colour = galactic ? 0x00FF00 : 0x00FFFF;
  skydraw::dottedPen(canvas, colour);
  double B[361], E[361];
  for (int n = 0; n <= 360; ++n) {
    double ra, dec, e, b;
    if (galactic) Tsun::GalacticToRADEC(n * kRad, 0, ra, dec);
    else Tsun::EclipticToRADEC(n * kRad, 0, ra, dec);
    sun->GetBearingElevation(ra, dec, e, b);
    B[n] = b / kRad;
    E[n] = e / kRad;
  }
  int nmin = 0;
  double best = -1;
  for (int n = 0; n <= 360; ++n) {
    double dbear = B[n] - centreLong;
    if (dbear > 180) dbear -= 360;
    else if (dbear < -180) dbear += 360;
    const double de = E[n] - centreLat, d = std::sqrt(dbear * dbear + de * de);
    if (best < 0 || d < best) best = d, nmin = n;
  }
  bool last = false;
  for (int k = nmin - 90; k <= nmin + 90; ++k) {
    const int n = k < 0 ? k + 360 : k > 360 ? k - 360 : k;
    int x, y;
    if (!inView(B[n], E[n], x, y)) {
      last = false;
      continue;
    }
    if (last) canvas.LineTo(x, y);
    else canvas.MoveTo(x, y);
    last = true;
    if (x > 0 && x < width && E[n] > 0 && (!galactic || y > 0)) run.push_back({xid, yid});
  }
  // Placed with the curves' captions, once the sun's path has its own (placeLabels).
  if (run.size() > 1)
    pendingLabels.push_back({run, galactic ? 16 : 15, -1, galactic ? "Galactic equator" : "Plane of the ecliptic", colour, 50, false});
}

void Tsky::discsAhead(bool planets) {
  sun->sun();
  auto disc = [&](double bearing, double elevation, int r) {
    int x, y;
    if (!inView(bearing, elevation, x, y)) return;
    lastDiscs.push_back(TRect{x - r, y - r, x + r, y + r});
    captionBoxes.push_back(lastDiscs.back());
  };
  disc(sun->getSunB(), sun->getSunE(), skydraw::px(6));
  disc(sun->getMoonB(), sun->getMoonE(), skydraw::px(6));
  if (!planets) return;
  for (const char* pname : {"venus", "mars", "mercury", "jupiter", "saturn", "neptune", "uranus"}) {
    double e = 0, b = 0;
    sun->NamedPlanet(e, b, pname);
    if (!(e > -0.1)) continue;
    // The planets with tracks are drawn larger (doPath).
    const bool tracked = std::string(pname) != "saturn" && std::string(pname) != "neptune" && std::string(pname) != "uranus";
    disc(b / kRad, e / kRad, skydraw::px(tracked ? 3 : 2));
  }
}

void Tsky::doPlanets(TCanvas& canvas) {
  for (const char* pname : {"Venus", "Mars", "Mercury", "Jupiter", "Saturn", "Neptune", "Uranus"}) {
    std::string lower = pname;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    double e = 0, b = 0;
    sun->NamedPlanet(e, b, lower);
    int x, y;
    if (!(e > -0.1) || !inView(b / kRad, e / kRad, x, y)) continue;
    const bool drawn = doPath(canvas, lower);
    const int32_t colour = drawn ? 0xFFFFFF : 0x808080;
    const int r = skydraw::px(drawn ? 3 : 2);
    canvas.Font.Color = TColor(colour);
    canvas.Brush.Color = TColor(colour);
    canvas.Brush.Style = bsSolid;
    skydraw::solidPen(canvas, 0x0000FF);
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    skydraw::transparentText(canvas);
    TfontMan::align(canvas, TA_CENTER | TA_TOP);
    if (fontman && canvas.Handle()) {
      // Where the captions already there (the sun path's hour numbers, its sunrise and sunset)
      // and the discs leave the name room, inside the picture.
      if (const TRect cell = captionNear(canvas, x, y, r, skydraw::wd(pname)); !cell.isEmpty()) lastPlanetBoxes.push_back(cell);
    }
    skydraw::solidPen(canvas, 0x000000);
  }
}

bool Tsky::doPath(TCanvas& canvas, const std::string& pname) {
  double step = 0;
  int n = 0;
  if (pname == "mercury") step = 2, n = 180;
  else if (pname == "venus") step = 6, n = 60;
  else if (pname == "mars" || pname == "jupiter") step = 12, n = 30;
  else return false;
  Tobserver& ob = sun->ob;
  const double jd0 = ob.getJDate();
  bool last = false;
  for (int i = -n; i <= n; ++i) {
    double ra = 0, dec = 0, e = 0, b = 0;
    sun->NamedPlanet(ra, dec, jd0 + i * step, pname);
    ob.setJday(jd0);  // the track is seen from the present place and moment
    sun->GetBearingElevation(ra, dec, e, b);
    int x, y;
    if (!inView(b / kRad, e / kRad, x, y)) {
      last = false;
      continue;
    }
    const double p = i > 0 ? i * 65.0 / n + 35 : -double(i) / n * 100;
    skydraw::dottedPen(canvas, fade(0xFFFF00, 0x000000, p));
    if (last) canvas.LineTo(x, y);
    else canvas.MoveTo(x, y);
    last = true;
  }
  ob.setJday(jd0);
  return true;
}
