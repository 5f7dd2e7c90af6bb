// Tnorthdata and Tnorth: settings lines, and the drawing of each north style. A rose's stars are
// drawn as light and dark halves of each point; the letters stand 1.08 radii out, turned with
// true north when it is shown. Compass letters are counted in code points.
#include "clock/r_furniture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "core/Ttrans.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "platform/imagecodec.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "astro/sun_math.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using sunmath::kPi;

namespace {
// Rounds to the nearest integer in the current rounding mode, where halves go to the even
// neighbour by default, so 2.5 gives 2 and 3.5 gives 4. NaN and infinities give 0, so a degenerate
// size never reaches the int conversion.
int nearestInt(double v) { return std::isfinite(v) ? int(std::nearbyint(v)) : 0; }
// While os is null a fixed face name is used, so defaults can be set before the services object
// exists.
std::string programFont() { return os ? os->fontname() : std::string("Open Sans"); }
// Looks term up in the language section group; while os is null the term itself comes back
// untranslated.
std::string word(std::string const& group, std::string const& term) { return os ? os->wd(group, term) : term; }

// The code points of a UTF-8 text, each as its own UTF-8 piece.
std::vector<std::string> codePoints(std::string const& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three,
    // 11110xxx four. A continuation byte or any other lead byte is taken alone. For example, "Né"
    // gives "N", then the two bytes of é.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short at the end of the text is clipped to the bytes left, so substr stays
    // inside the string and i reaches the end.
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Text is then drawn without a background box; a canvas with no device context is left as it is.
void transparentText(TCanvas& canvas) {
  if (canvas.Handle()) canvas.Handle()->setBkMode(BkMode::Transparent);
}

// Loads BMP through the pixel buffer, PNG and JPEG through the platform codecs.
std::unique_ptr<TBitmap> readPicture(std::string const& name) {
  auto bm = std::make_unique<TBitmap>();
  bm->SetPixelFormat(pf24bit);
  TrawBitmap24 raw;
  // The raw 24-bit reader is tried first, and if it takes the file its pixels are copied whole
  // into the new bitmap.
  if (raw.loadfromFile(name)) {
    bm->SetSize(raw.width(), raw.height());
    BitBlt(bm->dc(), 0, 0, raw.width(), raw.height(), &raw.dc(), 0, 0, SRCCOPY);
    return bm;
  }
  TrgbImage img;
  std::string error;
  // When both readers fail, or the decoded image has no pixels, the result is null and the caller
  // keeps no image.
  if (!decodeImageFile(name, img, error) || img.empty()) return nullptr;
  bm->SetSize(img.width, img.height);
  for (int y = 0; y < img.height; ++y) {
    uint8_t* row = bm->ScanLine(y);
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.pixel(x, y);
      // The decoded pixel's first and third bytes change places in the scan line, so the bitmap
      // row holds the channels in the opposite order.
      row[3 * x] = p[2];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[0];
    }
  }
  return bm;
}
}  // namespace

Tnorthdata::Tnorthdata() { clear(); }
Tnorthdata::~Tnorthdata() = default;

// Resets the symbol, faces, true north and words. It leaves option, colour, bold, italic and
// filename as they are.
void Tnorthdata::clear() {
  // The symbol code point 65 and the face "Wingdings" are the values saveToList compares against
  // before writing them.
  ch = 65;
  symbolfont = "Wingdings";
  fontname = programFont();
  trueNorth = 0;
  showTrueNorth = false;
  // The north label and the four compass letters come from the language file, so they are
  // translated whenever os exists.
  northstring = word("general", "North");
  NESWstring = word("general", "NESW");
  meta.reset();
  fbm.reset();
}

// Copies the settings field by field. filename is not copied. An image is copied only when the
// source has one, so a target keeps its own image when the source has none.
void Tnorthdata::assign(Tnorthdata const& s) {
  option = s.option;
  colour = s.colour;
  ch = s.ch;
  symbolfont = s.symbolfont;
  fontname = s.fontname;
  trueNorth = s.trueNorth;
  showTrueNorth = s.showTrueNorth;
  northstring = s.northstring;
  NESWstring = s.NESWstring;
  bold = s.bold;
  italic = s.italic;
  if (s.meta) meta = std::make_unique<TMetafile>(*s.meta);
  // The bitmap is duplicated by a pixel copy into a new 24-bit bitmap of the same size, so the two
  // objects never share one.
  if (s.fbm) {
    fbm = std::make_unique<TBitmap>();
    fbm->SetPixelFormat(pf24bit);
    fbm->SetSize(s.fbm->Width(), s.fbm->Height());
    BitBlt(fbm->dc(), 0, 0, s.fbm->Width(), s.fbm->Height(), &s.fbm->dc(), 0, 0, SRCCOPY);
  }
}

// Both images are dropped and the name is kept even when the file is absent or unreadable, so a
// later save can still write the name.
void Tnorthdata::loadImage(std::string const& name) {
  fbm.reset();
  meta.reset();
  filename = name;
  if (!TosFiles::FileExists(name)) return;
  const int type = TosFileTypes::getFileType(name);
  // Types from file_bmp through file_jpeg, and file_png, go to readPicture. Only a successful read
  // switches the style to the bitmap one.
  if ((type >= file_bmp && type <= file_jpeg) || type == file_png) {
    if (auto bm = readPicture(name)) {
      fbm = std::move(bm);
      option = n_bmp;
    }
  }
  // Enhanced metafiles (type 18) have no reader here: the style stays as it was.
}

// Starts from the defaults, then reads key=value lines. Lines without '=' and unknown keys are
// skipped, and a later line for the same key wins.
void Tnorthdata::loadFromList(TStringList const& list) {
  clear();
  for (int i = 0; i < list.count(); ++i) {
    std::string rest = list[i];
    const size_t eq = rest.find('=');
    if (eq == std::string::npos) continue;
    // The key is split off rest, and whatever remains of rest is taken as the value.
    const std::string key = TosText::GetnextEx(rest, '=');
    const std::string value = rest;
    // A face is accepted only if the font manager exists and lists it. Otherwise the face set by
    // clear stays.
    auto installed = [](std::string const& f) { return !f.empty() && fontman && fontman->fonts().indexOf(f) >= 0; };
    if (key == "bold") bold = value == "yes";
    else if (key == "italic") italic = value == "yes";
    else if (key == "font") {
      if (installed(value)) fontname = value;
    } else if (version == 3) {
      if (key == "north choice") option = TosNumberText::StrToInt(value);
    } else if (key == "north type") option = TosNumberText::StrToInt(value);
    else if (key == "symbol font") symbolfont = value;
    else if (key == "symbol") ch = TosNumberText::StrToInt(value);
    else if (key == "colour") colour = TosNumberText::StrToInt(value);
    else if (key == "true north") trueNorth = os ? os->StrToDoubleUK(value) : std::atof(value.c_str());
    else if (key == "show true north") showTrueNorth = value == "yes";
    else if (key == "filename") loadImage(value);
  }
}

// north type is always written. The other keys are written only where they differ from a default,
// and the face is written only when it is not the program's face.
void Tnorthdata::saveToList(TStringList& list) const {
  list.add("north type=" + std::to_string(option));
  if (fontname != programFont()) list.add("font=" + fontname);
  // The symbol face and code point matter only to the font style, so they are saved only with it.
  if (option == n_font) {
    if (symbolfont != "Wingdings") list.add("symbol font=" + symbolfont);
    // Compared with the loader's default, so a saved object reads back the same.
    if (ch != 65) list.add("symbol=" + std::to_string(ch));
  }
  if ((option == n_bmp || option == n_emf) && !filename.empty()) list.add("filename=" + filename);
  if (bold) list.add("bold=yes");
  if (italic) list.add("italic=yes");
  if (colour != 0) list.add("colour=" + std::to_string(colour));
  // The flag for showing true north is written only together with a nonzero angle, so with
  // trueNorth 0 it is not saved.
  if (trueNorth != 0) {
    list.add("true north=" + (os ? os->DoubleToStrUK(trueNorth, 2) : std::to_string(trueNorth)));
    if (showTrueNorth) list.add("show true north=yes");
  }
}

// ---- drawing -----------------------------------------------------------------------------------

int Tnorth::getH(TRect const& box) { return std::min(box.Bottom - box.Top, box.Right - box.Left); }

// Returns the index-th code point of NESWstring; the drawers here use 0 for N, 1 for E, 2 for S
// and 3 for W. A string of fewer than four code points is padded with blanks in place, so "NE"
// becomes "NE  " and the missing letters draw as spaces.
std::string Tnorth::letter(int index) {
  auto cps = codePoints(NESWstring);
  while (cps.size() < 4) {
    NESWstring += ' ';
    cps.push_back(" ");
  }
  return cps[size_t(index)];
}

// Sets font, pen and brush to colour with a solid brush and plain style, keeps the pixels per
// millimetre, then hands the box to the drawer for choice. An unknown choice draws nothing.
void Tnorth::Draw(TCanvas& canvas, int choice, TRect box, double aPpmm) {
  ppmm = aPpmm;
  canvas.Font.Color = TColor(colour);
  canvas.Pen.Color = TColor(colour);
  canvas.Brush.Color = TColor(colour);
  canvas.Brush.Style = bsSolid;
  canvas.Font.setStyle(0);
  switch (choice) {
    // The arrow styles draw one Wingdings glyph by code point, with a size factor, above the north
    // label.
    case n_arrow0: NorthFontAndLabel(canvas, box, "Wingdings", 217, 1.0); break;
    case n_arrow1: NorthFontAndLabel(canvas, box, "Wingdings", 225, 0.8); break;
    case n_arrow2: NorthFontAndLabel(canvas, box, "Wingdings", 233, 0.8); break;
    case n_arrow3: NorthFontAndLabel(canvas, box, "Wingdings", 241, 1.0); break;
    case n_arrow4: NandArrow(canvas, box); break;
    case n_rose0: case n_rose1: case n_rose2: case n_rose3: case n_rose4: case n_rose5: case n_rose6: case n_rose7:
      Rose(canvas, box, choice);
      break;
    case n_font: NorthFont(canvas, box); break;
    case n_bmp: case n_emf: NorthFile(canvas, box); break;
    case n_old0: case n_old1: case n_old2: case n_old3: version3(canvas, box, choice); break;
    default: break;
  }
}

// The box is shrunk by an eighth of its smaller side on each edge. The glyph takes 60% of the
// remaining side at the top and the label the rest. For example, a 160 by 160 box gives m 20, h
// 120, c 72 and a label height of 48.
void Tnorth::NorthFontAndLabel(TCanvas& canvas, TRect box, std::string const& font, int index, double factor) {
  const int m = std::min(box.Right - box.Left, box.Bottom - box.Top) / 8;
  box = {box.Left + m, box.Top + m, box.Right - m, box.Bottom - m};
  const int h = getH(box), c = nearestInt(0.6 * h);
  // An empty box, or no font manager, draws nothing.
  if (h <= 0 || !fontman) return;
  const std::string glyph = fromCodePoint(char32_t(index));
  canvas.Font.setName(font);
  canvas.Font.setHeight(-c);
  // The glyph is measured at height c and then rescaled so that its measured height becomes c
  // times 1.4 times factor. gh is at least 1, so a zero extent cannot divide by zero. For example,
  // c 72 and gh 90 give a height of -81.
  const int gh = std::max(1, canvas.TextExtent(glyph).cy);
  canvas.Font.setHeight(nearestInt(double(c) / gh * -c * 1.4 * factor));
  TfontMan::align(canvas, TA_CENTER | TA_TOP);
  transparentText(canvas);
  // The glyph is raised by a twelfth of h above the shrunk box's top.
  canvas.TextOut((box.Left + box.Right) / 2, box.Top - nearestInt(h / 12.0), glyph);
  canvas.Font.setHeight(-(h - c));
  canvas.Font.setName(fontname);
  canvas.Font.setStyle((bold ? fsBold : 0) | (italic ? fsItalic : 0));
  const int w = canvas.TextWidth(northstring);
  // A label wider than 90% of h has its height scaled by 0.9h/w. For example, h 120 and w 150 give
  // 0.72 times 48, which is 34.56 and rounds to a height of -35.
  if (w > nearestInt(0.9 * h) && w > 0) canvas.Font.setHeight(-nearestInt(0.9 * h / w * 0.4 * h));
  canvas.TextOut((box.Left + box.Right) / 2, box.Top + c, northstring);
  // Left-top alignment is put back for later drawing on the same canvas.
  TfontMan::align(canvas, TA_LEFT | TA_TOP);
}

// Draws N in the label face at 70% of the smaller side, 15% down from the top, with the arrow of
// kind 0 drawn over the same square.
void Tnorth::NandArrow(TCanvas& canvas, TRect box) {
  const int h = getH(box);
  canvas.Font.setName(fontname);
  canvas.Font.setHeight(-nearestInt(0.7 * h));
  TfontMan::align(canvas, TA_CENTER | TA_TOP);
  transparentText(canvas);
  canvas.TextOut((box.Left + box.Right) / 2, box.Top + nearestInt(0.15 * h), letter(0));
  TfontMan::align(canvas, TA_LEFT | TA_TOP);
  VerticalArrow(canvas, box, 0);
}

// Points are given on a 1000 by 1000 grid over the centred h by h square and scaled by h/1000. For
// example, with h 200, P(500, 100) lies 100 right of and 20 below the square's corner. Only kind 0
// has a shape; any other kind fills an empty path.
void Tnorth::VerticalArrow(TCanvas& canvas, TRect box, int kind) {
  const int h = getH(box);
  const int left = (box.Left + box.Right - h) / 2, top = (box.Top + box.Bottom - h) / 2;
  auto P = [&](int x, int y) { return TPoint{left + nearestInt(x * h / 1000.0), top + nearestInt(y * h / 1000.0)}; };
  canvas.BeginPath();
  if (kind == 0) {
    // This is a shaft from 480 to 520 wide, running from 235 down to 900, under a head 400 to 600
    // wide whose tip is at 100.
    const TPoint pts[] = {P(500, 100), P(600, 300), P(520, 235), P(520, 900), P(480, 900), P(480, 235), P(400, 300),
                          P(500, 100)};
    canvas.Polygon(pts);
  }
  // The polygon is collected as a path and filled with the brush, so the arrow has no outline.
  canvas.EndPath();
  canvas.FillPath();
}

// Draws code point ch from symbolfont, fitted by the font manager into the box less a tenth of its
// height on every side. Only the height sets that margin.
void Tnorth::NorthFont(TCanvas& canvas, TRect box) {
  canvas.Font.setStyle((bold ? fsBold : 0) | (italic ? fsItalic : 0));
  const int m = (box.Bottom - box.Top) / 10;
  box = {box.Left + m, box.Top + m, box.Right - m, box.Bottom - m};
  if (fontman) fontman->drawCharInBox(canvas, fromCodePoint(char32_t(ch)), symbolfont, box);
  canvas.Font.setStyle(0);
}

// Draws the loaded bitmap, else the metafile, fitted into the box. With neither loaded, or with os
// null, a grey-edged white rectangle marks the place.
void Tnorth::NorthFile(TCanvas& canvas, TRect box) {
  if (fbm && os) {
    os->BitmapToBox(canvas, *fbm, box, int32_t(0xFFFFFF));
  } else if (meta && os) {
    os->MetafileToBox(canvas, *meta, box, true);
  } else {
    canvas.Pen.Color = 0xC0C0C0;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = clWhite;
    canvas.Brush.Style = bsSolid;
    canvas.Rectangle(box);
    canvas.Pen.Color = clBlack;
  }
}

// colour1 and colour2 are colour faded towards white, used for the under-stars of the choices that
// have them. The main star uses colour itself.
void Tnorth::Rose(TCanvas& canvas, TRect box, int choice) {
  colour1 = fade(colour, 0xFFFFFF, 45);
  colour2 = fade(colour, 0xFFFFFF, 70);
  const int h = getH(box);
  // The outer radius is 80% of half the side, where the half is an integer division, and the inner
  // radius is 35% of that. For example, h 301 gives R 120 and r 42.
  int R = nearestInt((h / 2) * 0.8), r = nearestInt(R * 0.35);
  const int xc = (box.Left + box.Right) / 2, yc = (box.Top + box.Bottom) / 2;
  // The box becomes the h by h square centred on the old box.
  box = {xc - h / 2, yc - h / 2, xc - h / 2 + h, yc - h / 2 + h};
  // Gives a pen width as a percentage of h, never below 1 pixel.
  auto getw = [h](double p) { return std::max(1, nearestInt(h * p / 100)); };
  // The grid-north arrow is drawn, and the letters are turned, only when there is an angle and it
  // is to be shown.
  const bool withTrue = trueNorth != 0 && showTrueNorth;
  if (withTrue) {
    canvas.Pen.Width = getw(0.8);
    canvas.Pen.Color = TColor(fade(colour, 0xFFFFFF, 20));
    // The line reaches 1.35 R above the centre, with a head of R/12 to each side. For example, R
    // 120 gives y2 at yc - 162 and k 10.
    const int y2 = yc - nearestInt(R * 1.35), k = R / 12;
    canvas.MoveTo(xc, yc);
    canvas.LineTo(xc, y2);
    canvas.MoveTo(xc - k, y2 + k);
    canvas.LineTo(xc, y2);
    canvas.LineTo(xc + k, y2 + k);
    if (fontman) {
      canvas.Font.setName(fontname);
      canvas.Font.Color = TColor(colour);
      // The font manager is asked for a size from 2.5% of h divided by the canvas's pixels per
      // millimetre, never below 1.
      canvas.Font.setSize(std::max(1, fontman->fontsizePx(fontname, h * 0.025 / TfontMan::ppmm(canvas))));
      TfontMan::align(canvas, TA_CENTER | TA_TOP);
      transparentText(canvas);
      // The caption is set with letter spacing 10, which is put back to 0 straight after.
      fontman->fontSpace(canvas, 10);
      fontman->BaseTextOut(canvas, xc, y2 - k / 4, word("navigate", "GRID NORTH"));
      fontman->fontSpace(canvas, 0);
    }
  }
  canvas.Brush.Color = clWhite;
  // Star outlines are 0.2% of h wide, at least 1 pixel.
  canvas.Pen.Width = getw(0.2);

  // One star: light halves forward of each point, dark halves back.
  auto doit = [&](int32_t fill, bool back, double start, int r1, int r2, double step, bool shorten) {
    // With showTrueNorth set, every star is turned by trueNorth. Subtracting from the angle turns
    // it clockwise on screen, as the letters are turned below.
    if (showTrueNorth) start -= trueNorth;
    // A step of 45 gives four points 90° apart; any other step gives eight points 45° apart.
    const int count = step == 45 ? 4 : 8;
    const double spacing = step == 45 ? 90 : 45;
    for (int i = 0; i < count; ++i) {
      // Angle 0 points straight down the screen, since x uses the sine and y the cosine with y
      // growing downward. b2 is the side vertex, step degrees before the point for the dark half
      // or after it for the light half.
      const double a = (i * spacing + start) * kPi / 180, b2 = (back ? a - step * kPi / 180 : a + step * kPi / 180);
      // With shorten, the odd points reach only 80% of r1. In an eight-point star starting at 0
      // these are the diagonals.
      const double r0 = shorten && (i % 2 == 1) ? 0.8 * r1 : r1;
      canvas.Brush.Color = TColor(fill);
      canvas.Brush.Style = bsSolid;
      canvas.BeginPath();
      canvas.MoveTo(xc, yc);
      // Each half is a triangle from the centre to the point's tip and on to the side vertex,
      // outlined in the pen and filled with fill.
      canvas.LineTo(xc + nearestInt(r0 * std::sin(a)), yc + nearestInt(r0 * std::cos(a)));
      canvas.LineTo(xc + nearestInt(r2 * std::sin(b2)), yc + nearestInt(r2 * std::cos(b2)));
      canvas.LineTo(xc, yc);
      canvas.EndPath();
      canvas.StrokeAndFillPath();
    }
  };
  // Choices 5 to 10 first lay an eight-point under-star in colour1, offset by 22.5°, behind the
  // main star.
  if (choice >= 5 && choice <= 10) {
    canvas.Pen.Color = TColor(colour1);
    doit(fade(colour1, 0xFFFFFF, 60), false, 22.5, R, r, 22.5, false);
    doit(colour1, true, 22.5, R, r, 22.5, false);
  }
  // Choices 6, 8 and 10 add a second under-star in colour2 with radii 0.9R and 0.4R, drawn at
  // +11.25° and -11.25°, so it has 16 points around the 45° marks.
  if (choice == 6 || choice == 8 || choice == 10) {
    canvas.Pen.Color = TColor(colour2);
    const int R2 = nearestInt(0.9 * R), r2 = nearestInt(0.4 * R);
    doit(fade(colour2, 0xFFFFFF, 60), false, 11.25, R2, r2, 11.25, false);
    doit(colour2, true, 11.25, R2, r2, 11.25, false);
    doit(fade(colour2, 0xFFFFFF, 60), false, -11.25, R2, r2, 11.25, false);
    doit(colour2, true, -11.25, R2, r2, 11.25, false);
  }
  // Choices 7 and 8 give the main star a wider waist: an inner radius of R/2 instead of 0.35R.
  if (choice == 7 || choice == 8) {
    r = R / 2;
    canvas.Pen.Color = TColor(colour);
  }
  // Choices 9 and 10 cover the middle of the under-stars with a white disc of diameter R, outlined
  // in the current pen colour.
  if (choice == 9 || choice == 10) {
    canvas.Brush.Color = clWhite;
    canvas.Ellipse(xc - R / 2, yc - R / 2, xc + R / 2, yc + R / 2);
  }
  canvas.Pen.Color = TColor(colour);
  // Choices 5 to 10 draw the main star with eight points and shortened diagonals; the other
  // choices draw four points.
  if (choice >= 5 && choice <= 10) {
    doit(fade(colour, 0xFFFFFF, 60), false, 0, R, r, 22.5, true);
    doit(colour, true, 0, R, r, 22.5, true);
  } else {
    doit(fade(colour, 0xFFFFFF, 60), false, 0, R, r, 45, false);
    doit(colour, true, 0, R, r, 45, false);
  }

  // The letters.
  R = nearestInt(R * 1.05);
  canvas.Font.setName(fontname);
  canvas.Font.Color = TColor(colour);
  canvas.Font.setStyle((bold ? fsBold : 0) | (italic ? fsItalic : 0));
  // The letter size is found the same way as the caption's, from 7.5% of h.
  if (fontman) canvas.Font.setSize(std::max(1, fontman->fontsizePx(fontname, h * 0.075 / TfontMan::ppmm(canvas))));
  transparentText(canvas);
  // The letters stand at 1.05 times 1.08 R from the centre. For example, R 120 becomes 126, giving
  // M 136.08.
  const double M = R * 1.08;
  // Each letter is one code point, so a letter of several UTF-8 bytes stays whole.
  const std::string N = letter(0), E = letter(1), S = letter(2), W = letter(3);
  TfontMan::align(canvas, TA_CENTER | TA_TOP);
  if (!withTrue) {
    if (fontman) {
      fontman->VCentredText(canvas, xc, nearestInt(yc - M), N);
      fontman->VCentredText(canvas, nearestInt(xc + M), yc, E);
      fontman->VCentredText(canvas, xc, nearestInt(yc + M), S);
      fontman->VCentredText(canvas, nearestInt(xc - M), yc, W);
    }
  } else {
    // Each position is the upright one turned clockwise by trueNorth about the centre. At 90°, N
    // goes to (xc + M, yc) and E to (xc, yc + M).
    const double t = trueNorth * kPi / 180, sn = std::sin(t), cs = std::cos(t);
    Ttrans turn;
    auto place = [&](double x, double y, std::string const& s) {
      // Each label is drawn at the origin after turn.move to (x, y) with angle t, and turn.clear
      // is called before the next label.
      turn.move(canvas, x, y, t);
      // A north letter that is exactly "N" is replaced by the words TRUE NORTH, smaller and
      // spaced. That shrinking is not undone, so N is placed last.
      if (s == "N" && fontman) {
        canvas.Font.setSize(std::max(1, nearestInt(canvas.Font.Size() * 0.6)));
        fontman->fontSpace(canvas, 10);
        fontman->VCentredText(canvas, 0, 0, word("navigate", "TRUE NORTH"));
        fontman->fontSpace(canvas, 0);
      } else if (fontman) {
        fontman->VCentredText(canvas, 0, 0, s);
      }
      turn.clear();
    };
    place(xc + M * cs, yc + M * sn, E);
    place(xc - M * sn, yc + M * cs, S);
    place(xc - M * cs, yc - M * sn, W);
    place(xc + M * sn, yc - M * cs, N);
  }
  TfontMan::align(canvas, TA_LEFT | TA_TOP);
}

// Draws the older styles in black on white, ignoring colour, at a radius of half the box's smaller
// side.
void Tnorth::version3(TCanvas& canvas, TRect box, int choice) {
  const int r = getH(box) / 2;
  const int x = (box.Left + box.Right) / 2, y = (box.Top + box.Bottom) / 2;
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 1;
  canvas.Font.Color = clBlack;
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = bsSolid;
  transparentText(canvas);
  auto doname = [&] {
    if (!fontman) return;
    canvas.Font.setName(fontname);
    canvas.Font.setStyle((bold ? fsBold : 0) | (italic ? fsItalic : 0));
    // The label is sized for 40% of r, with its top r/8 below the centre.
    canvas.Font.setHeight(fontman->fontHeight(canvas, nearestInt(0.4 * r)));
    TfontMan::align(canvas, TA_CENTER | TA_TOP);
    fontman->TopTextOut(canvas, x, y + nearestInt(r / 8.0), northstring);
  };
  auto poly = [&](std::initializer_list<TPoint> pts) { canvas.Polygon(std::span<TPoint const>(pts.begin(), pts.size())); };
  switch (choice) {
    case n_old0:
      canvas.Ellipse(x - r, y - r, x + r, y + r);
      canvas.Brush.Color = clBlack;
      // A black triangle rises from the circle's left and right ends to its top.
      poly({{x - r, y}, {x - 2, y - r}, {x + r - 4, y}});
      doname();
      break;
    case n_old1:
      canvas.Brush.Color = clBlack;
      poly({{x - r / 2, y - r / 4}, {x, y - r}, {x + r / 2, y - r / 4}, {x, y - r / 2}});
      canvas.MoveTo(x, y + r);
      canvas.LineTo(x, y - r);
      doname();
      break;
    case n_old2: {
      canvas.Ellipse(x - r, y - r, x + r, y + r);
      // Draws 36 ticks, one every 10°. Every third tick, at each 30°, runs from the rim in to
      // 0.7r; the others start at 0.85r.
      for (int j = 0; j < 36; ++j) {
        const double a = j * 10 * kPi / 180, L = j % 3 == 0 ? r : 0.85 * r;
        canvas.MoveTo(nearestInt(x + std::sin(a) * L), nearestInt(y + std::cos(a) * L));
        canvas.LineTo(nearestInt(x + std::sin(a) * 0.7 * r), nearestInt(y + std::cos(a) * 0.7 * r));
      }
      const int q = nearestInt(0.7 * r);
      canvas.Ellipse(x - q, y - q, x + q, y + q);
      canvas.MoveTo(x, y + r);
      canvas.LineTo(x, y - r);
      canvas.MoveTo(x - r, y);
      canvas.LineTo(x + r, y);
      canvas.Brush.Color = clBlack;
      // A black pointer runs from 0.3r to 0.7r above the centre, inside the inner circle.
      poly({{nearestInt(x - 0.2 * r), nearestInt(y - 0.3 * r)}, {x, nearestInt(y - 0.7 * r)}, {nearestInt(x + 0.2 * r), nearestInt(y - 0.3 * r)}});
      break;
    }
    case n_old3: {
      // Turns a point about the centre by angle a. The polar angle comes from atan2(dx, dy),
      // matching the sine-for-x, cosine-for-y convention.
      auto turned = [&](double px, double py, double a) {
        const double dx = px - x, dy = py - y, d = std::hypot(dx, dy);
        const double ang = std::atan2(dx, dy) + a;
        return TPoint{x + nearestInt(std::sin(ang) * d), y + nearestInt(std::cos(ang) * d)};
      };
      // Draws one half of each of four points, one point every 90°. The tip is 0.6r out and the
      // side vertex 0.15r across; side -1 gives the white half and +1 the grey half.
      auto quarter = [&](int32_t fill, double side) {
        canvas.Brush.Color = TColor(fill);
        for (int k = 0; k < 4; ++k) {
          const double a = k * kPi / 2;
          const TPoint pts[] = {{x, y}, turned(x, y - 0.6 * r, a), turned(x + side * 0.15 * r, y - 0.15 * r, a), {x, y}};
          canvas.Polygon(pts);
        }
      };
      quarter(0xFFFFFF, -1);
      quarter(0x808080, 1);
      if (!fontman) break;
      canvas.Font.setName(fontname);
      canvas.Font.setStyle((bold ? fsBold : 0) | (italic ? fsItalic : 0));
      // Letters sized r/6 stand at the point tips: N above, S below, E to the right and W to the
      // left.
      canvas.Font.setSize(std::max(1, nearestInt(r / 6.0)));
      TfontMan::align(canvas, TA_CENTER | TA_BOTTOM);
      canvas.TextOut(nearestInt(x - 0.02 * r), nearestInt(y - 0.6 * r), letter(0));
      TfontMan::align(canvas, TA_CENTER | TA_TOP);
      canvas.TextOut(nearestInt(x - 0.02 * r), nearestInt(y + 0.62 * r), letter(2));
      TfontMan::align(canvas, TA_LEFT | TA_TOP);
      canvas.TextOut(nearestInt(x + 0.63 * r), nearestInt(y - r / 12.0), letter(1));
      TfontMan::align(canvas, TA_RIGHT | TA_TOP);
      canvas.TextOut(nearestInt(x - 0.65 * r), nearestInt(y - r / 12.0), letter(3));
      break;
    }
    default: break;
  }
  TfontMan::align(canvas, TA_LEFT | TA_TOP);
}
