// TPDF: the document is assembled in memory object by object, with every object's offset noted
// for the cross-reference table; images wait in memory, compressed, until the pages are written.
// Images are deflated row by row after the PNG predictors (r_PDF_rows), declared by /DecodeParms.
// Object order: information, then per page a content stream and its length, outlines, the
// fourteen fonts, the page tree, resources, images, pages, catalogue.
#include "imaging/r_PDF.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "core/r_bitmapRaw.h"
#include "core/r_log.h"
#include "imaging/r_PDF_rows.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/imagecodec.h"
#include "platform/numbers.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "platform/x11.h"

namespace {
// Every line of the document ends in CR LF, and the cross-reference table depends on it: each
// entry is 18 characters plus these two bytes, which makes the 20 bytes the format requires.
constexpr const char* kCRLF = "\r\n";
// These are the fourteen standard Type 1 fonts. Their order fixes the resource names: EndDoc names
// entry k-1 /Fk, and TextOut and MemoOut select /F(Font.Name + 1). So Font.Name 0 selects
// Helvetica as /F1.
constexpr const char* kFontNames[14] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier",
    "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Times-Roman",     "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Symbol",           "ZapfDingbats"};
// The largest image we place: beyond it a page would not fit the 32-bit sizes readers expect.
constexpr int64_t kMaxImagePixels = 256LL * 1024 * 1024;

// Appends the text and then the CR LF line end, so every object and page operator sits on its own
// line.
void line(std::string& s, std::string_view text) {
  s.append(text);
  s.append(kCRLF);
}
std::string num(int64_t v) { return std::to_string(v); }

// Windows-1252's own places for the code points U+0080..U+009F stand in for.
char ansiByte(char32_t c) {
  // ASCII and U+00A0..U+00FF have the same byte value in Windows-1252. U+0080..U+009F are not in
  // the table below, so they fall through and give 0.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  static constexpr struct { char32_t cp; unsigned char b; } kHigh[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (auto const& h : kHigh)
    if (h.cp == c) return static_cast<char>(h.b);
  // A result of 0 means no byte. U+0000 also returns 0 through the first test, so callers treat
  // NUL as unrepresentable, the same as characters outside the code page.
  return 0;
}

// zlib's deflate at its default level into a string that grows by what it is given; nothing is
// zero-filled ahead of the output.
class Tdeflater {
 public:
  // If deflateInit fails, fok stays false: add and finish then do nothing, and finish reports
  // failure.
  Tdeflater() : fchunk(new Bytef[kChunk]) { fok = deflateInit(&fz, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Tdeflater() {
    if (fok) deflateEnd(&fz);
  }
  Tdeflater(const Tdeflater&) = delete;
  Tdeflater& operator=(const Tdeflater&) = delete;

  void add(const void* data, size_t size) { run(data, size, Z_NO_FLUSH); }
  // The whole stream; false (and nothing) when zlib failed, which is only for want of memory.
  bool finish(std::string& out) {
    // Z_FINISH with no new input pushes out everything zlib still holds, and the end of the
    // stream.
    run(nullptr, 0, Z_FINISH);
    out = fok ? std::move(fout) : std::string();
    return fok;
  }

 private:
  // One 64 KiB output buffer is reused for each deflate call; whatever it receives is appended to
  // fout at once.
  static constexpr uInt kChunk = 1 << 16;
  static constexpr size_t kLargestInput = size_t(1) << 30;  // zlib counts input in 32 bits

  // Input is fed in pieces of at most 1 GiB because avail_in is a 32-bit count, and only the last
  // piece carries the caller's flush mode. For example, 3 GiB becomes three pieces, and the first
  // two use Z_NO_FLUSH. Zero bytes still run the outer loop once, which finish relies on.
  void run(const void* data, size_t size, int flush) {
    const Bytef* in = static_cast<const Bytef*>(data);
    do {
      const size_t part = std::min(size, kLargestInput);
      fz.next_in = const_cast<Bytef*>(in);
      fz.avail_in = static_cast<uInt>(part);
      in += part;
      size -= part;
      // A flush in the middle of the input would waste output, so earlier pieces never flush.
      const int mode = size > 0 ? Z_NO_FLUSH : flush;
      do {
        // After a failure nothing more reaches zlib; the stream is abandoned.
        if (!fok) return;
        fz.next_out = fchunk.get();
        fz.avail_out = kChunk;
        const int rc = deflate(&fz, mode);
        // Z_BUF_ERROR and similar codes are not failures here. Only Z_STREAM_ERROR ends the
        // stream.
        if (rc == Z_STREAM_ERROR) fok = false;
        fout.append(reinterpret_cast<const char*>(fchunk.get()), kChunk - fz.avail_out);
      } while (fz.avail_out == 0);
    } while (size > 0);
  }

  z_stream fz{};
  std::unique_ptr<Bytef[]> fchunk;
  std::string fout;
  bool fok = false;
};

// Deflates one whole string in a single stream; used for page content streams.
bool deflated(std::string const& data, std::string& out) {
  Tdeflater z;
  z.add(data.data(), data.size());
  return z.finish(out);
}

// Builds the local time as YYYYMMDDHHmmSS digits for the D: date form. No time zone is added.
std::string creationDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
  return buf;
}

// Row y (from the top) of a surface of any depth as red, green, blue bytes.
void surfaceRow(platform::TSurface const& s, int y, uint8_t* out) {
  // A 24-bit surface stores blue, green, red, so each pixel's bytes are reversed. The row is
  // copied straight, without calling pixel().
  if (s.bitsPerPixel() == 24) {
    const uint8_t* p = s.row(y);
    for (int x = 0; x < s.width(); ++x, p += 3, out += 3) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
    return;
  }
  // Any other depth goes through pixel() one pixel at a time and unpacks the colour from its low
  // byte upward.
  for (int x = 0; x < s.width(); ++x, out += 3) {
    platform::TColor c = s.pixel(x, y);  // 0x00BBGGRR
    out[0] = uint8_t(c & 0xFF);
    out[1] = uint8_t((c >> 8) & 0xFF);
    out[2] = uint8_t((c >> 16) & 0xFF);
  }
}
}  // namespace

// Each code point becomes its Windows-1252 byte, or '?' when there is none. The output always has
// one byte per code point.
std::string pdfAnsiText(std::string_view utf8) {
  std::string out;
  for (char32_t c : platform::toUtf32(utf8)) {
    char b = ansiByte(c);
    out.push_back(b ? b : '?');
  }
  return out;
}

// Parentheses and backslash get a backslash escape. CR and LF are written as \r and \n because a
// PDF reader treats a raw end-of-line inside a literal string as a single \n.
std::string pdfLiteral(std::string_view bytes) {
  std::string out = "(";
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    if (c == '\r') { out += "\\r"; continue; }
    if (c == '\n') { out += "\\n"; continue; }
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

// If every character fits Windows-1252, the result is an escaped literal; an empty string gives
// "()". Otherwise it is a hex string in UTF-16BE after the FEFF byte order mark. For example,
// U+1F600 gives v = 0xF600, then units D800+0x3D = D83D and DC00+0x200 = DE00.
std::string pdfInfoString(std::string_view utf8) {
  std::u32string cps = platform::toUtf32(utf8);
  bool ansi = true;
  for (char32_t c : cps) ansi = ansi && ansiByte(c) != 0;
  if (ansi) return pdfLiteral(pdfAnsiText(utf8));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  // Writes one 16-bit unit as four upper-case hex digits, high nibble first.
  auto unit = [&](uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
  };
  for (char32_t c : cps) {
    if (c >= 0x10000) {
      uint32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  out.push_back('>');
  return out;
}

TPDF::TPDF() = default;

// Makes number the current object, which noteOffset will record, and starts the text with its "n 0
// obj" header.
void TPDF::beginObject(std::string& obj, int number) {
  fobject = number;
  obj.clear();
  line(obj, num(number) + " 0 obj");
}

// The object begun last starts here.
void TPDF::noteOffset() {
  if (foffsets.size() < size_t(fobject)) foffsets.resize(size_t(fobject));
  foffsets[size_t(fobject) - 1] = written();
}

void TPDF::endObject(std::string& obj) {
  line(obj, "endobj");
  // The offset is noted before the text is appended, so it points at the object's header.
  noteOffset();
  fpdf += obj;
}

// With Compress off the data is copied as it is and this cannot fail; only deflate can return
// false.
bool TPDF::packed(std::string const& data, std::string& out) const {
  if (Compress) return deflated(data, out);
  out = data;
  return true;
}

void TPDF::BeginDoc(double widthMM, double heightMM) {
  // Millimetres become points at 72 per inch; for example, 210 mm is 210 / 25.4 × 72 = 595.3,
  // which rounds to 595. Zero, negative or non-finite sizes leave the earlier page size in place.
  if (widthMM != 0 && std::isfinite(widthMM) && std::isfinite(heightMM) && widthMM > 0 && heightMM > 0) {
    PageWidth = static_cast<int>(platform::Round(widthMM / 25.4 * 72));
    PageHeight = static_cast<int>(platform::Round(heightMM / 25.4 * 72));
  }
  BeginDoc();
}

// BeginDoc resets all state of a previous document. It writes object 1, the information
// dictionary, at once and opens the first page's content stream. Drawing calls only make sense
// between this and EndDoc.
void TPDF::BeginDoc() {
  // A page of no size is no page: keep the default letter size.
  if (PageWidth <= 0 || PageHeight <= 0) {
    PageWidth = 612;
    PageHeight = 792;
  }
  fpdf.clear();
  fparts.clear();
  fpartsBytes = 0;
  foffsets.clear();
  fpage.clear();
  fpageContents.clear();
  fimages.clear();
  ferror.clear();
  fcompressFailed = false;
  // The page count starts at 1 because the first page is open from the start.
  fpageNumber = 1;
  fobject = 0;
  fopen = true;
  line(fpdf, "%PDF-1.5");
  std::string obj;
  beginObject(obj, 1);
  line(obj, "<<");
  line(obj, "/Producer " + pdfInfoString(Producer));
  line(obj, "/Author " + pdfInfoString(Author));
  line(obj, "/CreationDate (D:" + creationDate() + ")");
  line(obj, "/Creator " + pdfInfoString(Creator));
  line(obj, "/Keywords " + pdfInfoString(Keywords));
  line(obj, "/Subject " + pdfInfoString(Subject));
  line(obj, "/Title " + pdfInfoString(TITLE));
  // The modification date is always written empty.
  line(obj, "/ModDate ()");
  line(obj, ">>");
  endObject(obj);
  // The first page's content takes object 2 and its length object 3.
  startStream();
}

void TPDF::startStream() {
  // The content stream takes the next two numbers, and its objects are only written at endStream.
  // Between the two calls, no other object may begin, so that fobject + 1 is still free then;
  // placeImage begins none.
  fpageContents.push_back(fobject + 1);
  fpage.clear();
}

// Writes the page's content as object n and its byte count as object n + 1. /Length refers to n +
// 1 because the length is the stored size after compression. A compression failure is only noted
// here and stops EndDoc from writing the file.
void TPDF::endStream() {
  std::string data;
  if (!packed(fpage, data)) fcompressFailed = true;
  fpage.clear();
  int n = fpageContents.back();
  std::string obj;
  beginObject(obj, n);
  line(obj, "<< /Length " + num(n + 1) + " 0 R");
  if (Compress) line(obj, "/Filter [/FlateDecode]");
  line(obj, " >>");
  line(obj, "stream");
  obj += data;
  // The CR LF after the data is outside /Length, which counts only the stored bytes.
  obj += kCRLF;
  line(obj, "endstream");
  endObject(obj);
  beginObject(obj, n + 1);
  line(obj, num(int64_t(data.size())));
  endObject(obj);
}

// Closes the current page's stream and opens the next; without an open document it does nothing.
void TPDF::NewPage() {
  if (!fopen) return;
  ++fpageNumber;
  endStream();
  startStream();
}

void TPDF::DrawLine(int x1, int y1, int x2, int y2) {
  // y counts from the top, PDF from the bottom. With PageHeight 792, y = 100 becomes 692.
  line(fpage, num(x1) + " " + num(int64_t(PageHeight) - y1) + " m");
  line(fpage, num(x2) + " " + num(int64_t(PageHeight) - y2) + " l");
  // The width is set after the path but before S, so it applies to this stroke.
  line(fpage, num(LineWidth) + " w");
  line(fpage, "S");
}

void TPDF::DrawRectangle(int x1, int y1, int x2, int y2) {
  // Four separate stroked lines; the outline is not one closed path.
  DrawLine(x1, y1, x1, y2);
  DrawLine(x1, y2, x2, y2);
  DrawLine(x2, y2, x2, y1);
  DrawLine(x2, y1, x1, y1);
}

void TPDF::TextOut(int x, int y, std::string_view text) {
  line(fpage, "BT");
  // Selects resource /F(Name + 1) at Font.Size points. The text is reduced to Windows-1252 to
  // match the fonts' WinAnsiEncoding.
  line(fpage, "/F" + num(int(Font.Name) + 1) + " " + num(Font.Size) + " Tf");
  line(fpage, num(x) + " " + num(int64_t(PageHeight) - y) + " Td");
  line(fpage, pdfLiteral(pdfAnsiText(text)) + " Tj");
  line(fpage, "ET");
}

// Each line is shown and then moved down 12.5 points with TD. The spacing is fixed whatever
// Font.Size is, and the move also follows the last line.
void TPDF::MemoOut(int x, int y, std::vector<std::string> const& lines) {
  line(fpage, "BT");
  line(fpage, "/F" + num(int(Font.Name) + 1) + " " + num(Font.Size) + " Tf");
  line(fpage, num(x) + " " + num(int64_t(PageHeight) - y) + " Td");
  for (auto const& l : lines) {
    line(fpage, pdfLiteral(pdfAnsiText(l)) + " Tj");
    line(fpage, "0 -12.5 TD");
  }
  line(fpage, "ET");
}

// The image object waits in memory until EndDoc; the page draws it w × h points large with its
// top-left corner at (x, y). Rows come one at a time, so the image is never held uncompressed.
bool TPDF::placeImage(int x, int y, int width, int height, int64_t w, int64_t h, TrowSource const& rows) {
  // i is the image's /Im number and its place in fimages. EndDoc makes it object resources + i.
  const int i = int(fimages.size()) + 1;
  const size_t stride = size_t(width) * 3;
  TimageObject img;
  if (Compress) {
    // Two rows with three zero bytes before each (the left of the first pixel), then one output
    // row per filter; the row above the first is zeros.
    const size_t padded = stride + 3;
    // The layout is two padded source rows, then four filtered rows of stride + 1 bytes each, with
    // room for the filter-type byte. For example, width 100 gives stride 300, padded 303, and 606
    // + 4 × 301 = 1810 bytes.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[2 * padded + 4 * (stride + 1)]);
    // Zeroing both padded rows makes the left neighbour of the first pixel and the row above the
    // first row read as zero, as the PNG predictors assume.
    std::fill_n(buf.get(), 2 * padded, uint8_t(0));
    // prev and cur point just past the three padding bytes, so the filters can read x - 3 safely.
    uint8_t* prev = buf.get() + 3;
    uint8_t* cur = prev + padded;
    uint8_t* const out[4] = {buf.get() + 2 * padded, buf.get() + 2 * padded + (stride + 1),
                             buf.get() + 2 * padded + 2 * (stride + 1), buf.get() + 2 * padded + 3 * (stride + 1)};
    Tdeflater z;
    for (int r = 0; r < height; ++r) {
      rows(r, cur);
      // filteredRow returns stride + 1 bytes that start with the filter type. Predictor 15 in
      // /DecodeParms tells the reader that each row carries its own type.
      z.add(pdf_rows::filteredRow(cur, prev, stride, out), stride + 1);
      // The row just read becomes the row above. The row source writes only stride bytes at cur,
      // so the padding of both buffers stays zero.
      std::swap(prev, cur);
    }
    // On failure no image is stored and the page draws nothing, so the /Im numbers stay dense.
    if (!z.finish(img.data)) {
      log("TPDF: no image placed (no memory to compress it)");
      return false;
    }
  } else {
    // Uncompressed, the rows are stored one after another, top row first, with no type bytes.
    img.data.reserve(stride * size_t(height));
    std::unique_ptr<uint8_t[]> row(new uint8_t[stride]);
    for (int r = 0; r < height; ++r) {
      rows(r, row.get());
      img.data.append(reinterpret_cast<const char*>(row.get()), stride);
    }
  }
  line(img.head, "<< /Type /XObject");
  line(img.head, "/Subtype /Image");
  line(img.head, "/Width " + num(width));
  line(img.head, "/Height " + num(height));
  line(img.head, "/ColorSpace /DeviceRGB");
  line(img.head, "/BitsPerComponent 8");
  // The data is complete at this point, so its length is written directly rather than as a
  // reference.
  line(img.head, "/Length " + num(int64_t(img.data.size())));
  line(img.head, "/Name /Im" + num(i));
  if (Compress) {
    line(img.head, "/Filter [/FlateDecode]");
    line(img.head, "/DecodeParms [<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " + num(width) + " >>]");
  }
  line(img.head, ">>");
  // The header stops after "stream"; EndDoc writes the data after it and then closes the stream.
  line(img.head, "stream");
  fimages.push_back(std::move(img));
  line(fpage, "q");
  // The matrix scales the unit square to w × h and puts its bottom-left corner at (x, PageHeight -
  // y - h). With PageHeight 792, y = 100 and h = 200, the image occupies 492..692.
  line(fpage, num(w) + " 0 0 " + num(h) + " " + num(x) + " " + num(int64_t(PageHeight) - y - h) + " cm");
  line(fpage, "/Im" + num(i) + " Do");
  line(fpage, "Q");
  return true;
}

// Pixels become points at 72 per inch of the given dpi, cut toward zero: 600 pixels at 300 dpi
// give 144 points.
bool TPDF::placeAtDpi(int x, int y, int width, int height, double dpi, TrowSource const& rows) {
  return placeImage(x, y, width, height, static_cast<int64_t>(std::trunc(width * 72.0 / dpi)),
                    static_cast<int64_t>(std::trunc(height * 72.0 / dpi)), rows);
}

// A picture is as large on the page as on the screen of 8 × 10.625 inches the page stands for.
bool TPDF::placeAtScreenSize(int x, int y, int width, int height, TrowSource const& rows) {
  // The dpi comes from the desktop when there is one, otherwise from the X font dpi, and falls
  // back to 96 when not positive.
  int dpi = platform::hasDesktop() ? platform::desktop().backend().logicalDpi() : platform::x11::xftDpi();
  if (dpi <= 0) dpi = 96;
  // At 96 dpi, 8 × 96 = 768 pixels span the whole page width; with PageWidth 612, a 768-pixel-wide
  // picture is drawn 612 points wide.
  return placeImage(x, y, width, height, static_cast<int64_t>(std::trunc(double(width) * PageWidth / (8.0 * dpi))),
                    static_cast<int64_t>(std::trunc(double(height) * PageHeight / (10.625 * dpi))), rows);
}

bool TPDF::DrawBitmap(int x, int y, platform::TBitmap const& bm, double dpi) {
  auto const& s = bm.surface();
  // !(dpi > 0) also rejects NaN.
  if (!fopen || s.empty() || !(dpi > 0) || !std::isfinite(dpi) ||
      int64_t(s.width()) * s.height() > kMaxImagePixels) {
    log("TPDF.DrawBitmap: no image placed (empty, too large, or dpi not positive)");
    return false;
  }
  return placeAtDpi(x, y, s.width(), s.height(), dpi, [&](int r, uint8_t* out) { surfaceRow(s, r, out); });
}

bool TPDF::DrawBitmap(int x, int y, TrawBitmap24& bm, double dpi) {
  // This bitmap must also have pixel data behind it.
  if (!fopen || bm.width() <= 0 || bm.height() <= 0 || !(dpi > 0) || !std::isfinite(dpi) ||
      int64_t(bm.width()) * bm.height() > kMaxImagePixels || !bm.imageData()) {
    log("TPDF.DrawBitmap: no image placed (empty, too large, or dpi not positive)");
    return false;
  }
  auto const& s = bm.bitmap();
  return placeAtDpi(x, y, bm.width(), bm.height(), dpi, [&](int r, uint8_t* out) { surfaceRow(s, r, out); });
}

bool TPDF::ImageOut(int x, int y, platform::TBitmap const& picture) {
  auto const& s = picture.surface();
  if (!fopen || s.empty() || int64_t(s.width()) * s.height() > kMaxImagePixels) {
    log("TPDF.ImageOut: no image placed (no document, or the picture is empty or too large)");
    return false;
  }
  return placeAtScreenSize(x, y, s.width(), s.height(), [&](int r, uint8_t* out) { surfaceRow(s, r, out); });
}

bool TPDF::ImageOut(int x, int y, platform::TrgbImage const& picture) {
  // The buffer must hold width × height × 3 bytes, because the row source copies whole rows from
  // it.
  if (!fopen || picture.empty() || int64_t(picture.width) * picture.height > kMaxImagePixels ||
      picture.rgb.size() < size_t(picture.width) * size_t(picture.height) * 3) {
    log("TPDF.ImageOut: no image placed (no document, or the picture is empty or too large)");
    return false;
  }
  // Already red, green, blue rows from the top.
  const size_t stride = size_t(picture.width) * 3;
  return placeAtScreenSize(x, y, picture.width, picture.height, [&](int r, uint8_t* out) {
    std::copy_n(picture.rgb.data() + size_t(r) * stride, stride, out);
  });
}

// Closes the last page and writes outlines, fonts, page tree, resources, images, pages, catalogue,
// cross-reference table and trailer. It then writes the file in one call and frees the document.
// The document is closed even when writing fails.
bool TPDF::EndDoc() {
  if (!fopen) {
    ferror = "no document begun";
    log("TPDF.EndDoc: " + ferror);
    return false;
  }
  fopen = false;
  endStream();
  std::string obj;
  const int outlines = fobject + 1;
  beginObject(obj, outlines);
  line(obj, "<< /Type /Outlines");
  line(obj, "/Count 0");
  line(obj, ">>");
  endObject(obj);
  std::vector<int> fonts;
  for (int k = 1; k <= 14; ++k) {
    fonts.push_back(fobject + 1);
    beginObject(obj, fobject + 1);
    line(obj, "<< /Type /Font");
    line(obj, "/Subtype /Type1");
    line(obj, "/Name /F" + num(k));
    line(obj, std::string("/BaseFont /") + kFontNames[k - 1]);
    line(obj, "/Encoding /WinAnsiEncoding");
    line(obj, ">>");
    endObject(obj);
  }
  const int images = int(fimages.size());
  const int parent = fobject + 1;
  const int resources = parent + 1;
  // With two pages and one image: info 1, contents 2–5, outlines 6, fonts 7–20, page tree 21,
  // resources 22, image 23, pages 24–25, catalogue 26.
  const int firstPage = parent + 2 + images;
  const int pages = int(fpageContents.size());
  beginObject(obj, parent);
  line(obj, "<< /Type /Pages");
  line(obj, "/Kids [");
  for (int i = 0; i < pages; ++i) line(obj, num(firstPage + i) + " 0 R");
  line(obj, "]");
  line(obj, "/Count " + num(pages));
  line(obj, ">>");
  endObject(obj);
  beginObject(obj, resources);
  line(obj, "<< /ProcSet [ /PDF /Text /ImageC]");
  line(obj, "/XObject << ");
  // Image i is object resources + i, and its name matches the one placeImage drew with.
  for (int i = 1; i <= images; ++i) line(obj, "/Im" + num(i) + " " + num(resources + i) + " 0 R");
  line(obj, ">>");
  line(obj, "/Font << ");
  for (int k = 1; k <= 14; ++k) line(obj, "/F" + num(k) + " " + num(fonts[size_t(k) - 1]) + " 0 R ");
  line(obj, ">>");
  line(obj, ">>");
  endObject(obj);
  // The image data goes to the file as pieces of its own, never copied into the text around it.
  for (int i = 1; i <= images; ++i) {
    TimageObject& img = fimages[size_t(i) - 1];
    beginObject(obj, resources + i);
    obj += img.head;
    // The offset is taken before obj joins fpdf, so it is the image object's start.
    noteOffset();
    fpdf += obj;
    // Keeps the total of the bytes moved out into fparts.
    fpartsBytes += fpdf.size() + img.data.size();
    // The text up to "stream" and the image bytes become separate pieces. fpdf then starts again
    // with the line end that closes the data.
    fparts.push_back(std::move(fpdf));
    fparts.push_back(std::move(img.data));
    fpdf.clear();
    fpdf += kCRLF;
    line(fpdf, "endstream");
    line(fpdf, "endobj");
  }
  // The image data has been moved into fparts; clearing drops the emptied entries.
  fimages.clear();
  for (int i = 0; i < pages; ++i) {
    beginObject(obj, firstPage + i);
    line(obj, "<< /Type /Page");
    line(obj, "/Parent " + num(parent) + " 0 R");
    line(obj, "/MediaBox [ 0 0 " + num(PageWidth) + " " + num(PageHeight) + "]");
    line(obj, "/Contents " + num(fpageContents[size_t(i)]) + " 0 R");
    line(obj, "/Resources " + num(resources) + " 0 R");
    line(obj, ">>");
    endObject(obj);
  }
  const int catalog = fobject + 1;
  beginObject(obj, catalog);
  line(obj, "<< /Type /Catalog");
  line(obj, "/Pages " + num(parent) + " 0 R");
  line(obj, "/Outlines " + num(outlines) + " 0 R");
  line(obj, ">>");
  endObject(obj);

  // Every byte written so far, in fparts and in fpdf, comes before the table, so this is its
  // offset.
  const size_t xref = written();
  // Counts the free entry for object 0 plus objects 1..fobject.
  const int n = fobject + 1;
  line(fpdf, "xref");
  line(fpdf, "0 " + num(n));
  // Entries are exactly 20 bytes: ten digits, blank, five digits, blank, keyword, CR LF.
  line(fpdf, "0000000000 65535 f");
  for (int k = 0; k < n - 1; ++k) {
    char entry[32];
    // Entry k is the offset of object k + 1, padded with zeros to ten digits.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n", foffsets[size_t(k)]);
    line(fpdf, entry);
  }
  line(fpdf, "trailer");
  line(fpdf, "<< /Size " + num(n));
  line(fpdf, "/Root " + num(catalog) + " 0 R");
  line(fpdf, "/Info 1 0 R");
  line(fpdf, ">>");
  line(fpdf, "startxref");
  line(fpdf, num(int64_t(xref)));
  line(fpdf, "%%EOF");

  // The views point into fparts and fpdf, which stay unchanged until the write returns.
  std::vector<std::string_view> pieces(fparts.begin(), fparts.end());
  pieces.push_back(fpdf);
  // No file name, or a compression failure, means nothing is written and the reason is kept in
  // ferror.
  std::string why = FileName.empty() ? "no file name" : fcompressFailed ? "no memory to compress the pages" : "";
  bool ok = why.empty() && platform::replaceFileContents(FileName, pieces, &why);
  if (!ok) {
    ferror = why;
    log("TPDF.EndDoc: cannot write \"" + FileName + "\": " + ferror);
  }
  // The buffers are freed whether or not the file was written.
  fpdf.clear();
  fpdf.shrink_to_fit();
  fparts.clear();
  fpartsBytes = 0;
  return ok;
}

bool TPDF::bmToPdf(int width, int height, double widthmm, const std::string& pdfFile, auto&& draw) {
  // NaN and non-finite widths fail the tests along with zero and negative ones.
  if (width <= 0 || height <= 0 || !(widthmm > 0) || !std::isfinite(widthmm)) {
    ferror = "empty bitmap or a width that is not positive";
    log("TPDF.BMtoPDF: " + ferror);
    return false;
  }
  FileName = pdfFile;
  double inches = widthmm / 25.4;
  PageWidth = static_cast<int>(platform::Round(72 * inches));
  // The page keeps the bitmap's proportions. For 800 × 600 pixels at 100 mm: 72 × 3.937 = 283.5,
  // which rounds to 283, and × 600 / 800 = 212.6, which rounds to 213.
  PageHeight = static_cast<int>(platform::Round(72 * inches * height / width));
  BeginDoc();
  // width / inches is the dpi that makes the bitmap fill the page width, 800 / 3.937 = 203.2 in
  // the example. Failure closes the document without writing a file.
  if (!draw(width / inches)) {
    fopen = false;
    ferror = "the bitmap could not be placed";
    return false;
  }
  return EndDoc();
}

bool TPDF::BMtoPDF(platform::TBitmap const& bm, double widthmm, const std::string& pdfFile) {
  return bmToPdf(bm.Width(), bm.Height(), widthmm, pdfFile,
                 [&](double dpi) { return DrawBitmap(0, 0, bm, dpi); });
}

bool TPDF::BMtoPDF(TrawBitmap24& bm, double widthmm, const std::string& pdfFile) {
  return bmToPdf(bm.width(), bm.height(), widthmm, pdfFile,
                 [&](double dpi) { return DrawBitmap(0, 0, bm, dpi); });
}
