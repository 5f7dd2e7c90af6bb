// Printers through libcups: destinations, their media defaults and a job of one PDF document.
// Sizes from the server are hundredths of a millimetre; resolutions come from
// "printer-resolution" defaults (dots per inch or per centimetre).
#include "platform/printers.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/library_calls.h"

namespace platform {
namespace {

// libcups is opened the first time a printer or a paper is asked for, not at start: with what it
// links (TLS, Kerberos, service discovery) it would add some 3 MB to every run of the program.
#define KESTROVA_CUPS_CALLS(X)                                                                              \
  X(cupsGetDests2)                                                                             \
  X(cupsFreeDests)                                                                             \
  X(cupsGetDest)                                                                               \
  X(cupsCopyDestInfo)                                                                          \
  X(cupsConnectDest)                                                                           \
  X(cupsFreeDestInfo)                                                                          \
  X(httpClose)                                                                                 \
  X(cupsParseOptions)                                                                          \
  X(cupsFreeOptions)                                                                           \
  X(cupsGetOption)                                                                             \
  X(cupsAddOption)                                                                             \
  X(pwgMediaForSize)                                                                           \
  X(pwgMediaForPWG)                                                                            \
  X(pwgMediaForLegacy)                                                                         \
  X(pwgMediaForPPD)                                                                            \
  X(cupsGetDestMediaCount)                                                                     \
  X(cupsGetDestMediaByIndex)                                                                   \
  X(cupsCheckDestSupported)                                                                    \
  X(cupsFindDestDefault)                                                                       \
  X(cupsFindDestSupported)                                                                     \
  X(ippGetCount)                                                                               \
  X(ippGetInteger)                                                                             \
  X(ippGetString)                                                                              \
  X(cupsGetDestMediaByName)                                                                    \
  X(cupsGetDestMediaDefault)                                                                   \
  X(ippGetResolution)                                                                          \
  X(cupsCreateDestJob)                                                                         \
  X(cupsLastErrorString)                                                                       \
  X(cupsStartDestDocument)                                                                     \
  X(cupsCancelDestJob)                                                                         \
  X(cupsWriteRequestData)                                                                      \
  X(cupsFinishDestDocument)                                                                     \
  X(cupsLocalizeDestValue)                                                                     \
  X(ippGetValueTag)                                                                            \
  X(ippAttributeString)

struct Cups {
#define KESTROVA_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  KESTROVA_CUPS_CALLS(KESTROVA_CUPS_MEMBER)
#undef KESTROVA_CUPS_MEMBER
  bool loaded = false;
};

const Cups& cups() {
  static const Cups lib = [] {
    Cups c;
    void* h = openLibrary("libcups.so.2");
    if (!h) return c;
    c.loaded = true;
#define KESTROVA_CUPS_LOAD(name) c.loaded &= bindCall(h, #name, c.name);
    KESTROVA_CUPS_CALLS(KESTROVA_CUPS_LOAD)
#undef KESTROVA_CUPS_LOAD
    return c;
  }();
  return lib;
}

constexpr int kConnectMs = 5000;  // how long one connection to the server may take

struct Dests {
  cups_dest_t* list = nullptr;
  int count = 0;
  Dests() {
    if (cups().loaded) count = cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &list);
  }
  ~Dests() {
    if (list) cups().cupsFreeDests(count, list);
  }
  Dests(Dests const&) = delete;
  Dests& operator=(Dests const&) = delete;
  cups_dest_t* find(const std::string& name) const {
    return name.empty() || !list ? nullptr : cups().cupsGetDest(name.c_str(), nullptr, count, list);
  }
};

// The server's own queues answer on the default connection (which also serves a server on a
// local socket); a destination elsewhere gets a connection of its own.
struct Connection {
  http_t* http = CUPS_HTTP_DEFAULT;
  http_t* own = nullptr;
  cups_dinfo_t* info = nullptr;
  explicit Connection(cups_dest_t* dest) {
    info = cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info) return;
    char resource[1024];
    own = cups().cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, kConnectMs, nullptr, resource, sizeof resource, nullptr,
                          nullptr);
    if (own) {
      http = own;
      info = cups().cupsCopyDestInfo(own, dest);
    }
  }
  ~Connection() {
    if (info) cups().cupsFreeDestInfo(info);
    if (own) cups().httpClose(own);
  }
  Connection(Connection const&) = delete;
  Connection& operator=(Connection const&) = delete;
};

struct Options {
  int count = 0;
  cups_option_t* list = nullptr;
  explicit Options(const std::string& text) {
    if (!text.empty() && cups().loaded) count = cups().cupsParseOptions(text.c_str(), 0, &list);
  }
  ~Options() {
    if (list) cups().cupsFreeOptions(count, list);
  }
  Options(Options const&) = delete;
  Options& operator=(Options const&) = delete;
};

std::string quoted(const std::string& v) {
  if (v.find_first_of(" \t'\"\\") == std::string::npos && !v.empty()) return v;
  std::string q = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  return q + "'";
}

// The custom range of a destination from its "media" values; false without one.
bool customRangeOf(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, TPrinterCustomRange& range) {
  ipp_attribute_t* media = cups().cupsFindDestSupported(http, dest, info, "media");
  // The library answers a custom name in a buffer of its own, reused by the next call: the
  // sides are copied at once.
  int low[2] = {0, 0}, high[2] = {0, 0};
  for (int i = 0; media && i < cups().ippGetCount(media); ++i) {
    const char* v = cups().ippGetString(media, i, nullptr);
    if (!v) continue;
    const std::string name = v;
    int* sides = name.rfind("custom_min_", 0) == 0 ? low : name.rfind("custom_max_", 0) == 0 ? high : nullptr;
    if (!sides) continue;
    if (const pwg_media_t* m = cups().pwgMediaForPWG(v)) {
      sides[0] = m->width;
      sides[1] = m->length;
    }
  }
  if (low[0] <= 0 || low[1] <= 0 || high[0] < low[0] || high[1] < low[1]) return false;
  TPrinterCustomRange r;
  r.minWidthMM = low[0] / 100.0;
  r.minHeightMM = low[1] / 100.0;
  r.maxWidthMM = high[0] / 100.0;
  r.maxHeightMM = high[1] / 100.0;
  // The widest margin the printer names: the printable area is never taken for larger than it is.
  auto margin = [&](const char* option) {
    int widest = 0;
    if (ipp_attribute_t* a = cups().cupsFindDestSupported(http, dest, info, option))
      for (int i = 0; i < cups().ippGetCount(a); ++i) widest = std::max(widest, cups().ippGetInteger(a, i));
    return widest / 100.0;
  };
  r.leftMM = margin("media-left-margin");
  r.topMM = margin("media-top-margin");
  range = r;
  return true;
}

std::string joinOptions(int count, cups_option_t const* list) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out.push_back(' ');
    out += std::string(list[i].name) + "=" + quoted(list[i].value);
  }
  return out;
}
}  // namespace

std::string millimetreText(double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, std::round(v * 100) / 100, std::chars_format::fixed, 2).ptr;
  std::string out(buf, end);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::vector<std::string> printerNames() {
  Dests d;
  std::vector<std::string> names;
  for (int i = 0; i < d.count; ++i) names.emplace_back(d.list[i].name);
  return names;
}

std::string defaultPrinterName() {
  Dests d;
  for (int i = 0; i < d.count; ++i)
    if (d.list[i].is_default) return d.list[i].name;
  return {};
}

bool TPrinterCustomRange::takes(double widthMM, double heightMM) const {
  // Sizes are kept in hundredths of a millimetre.
  const double slack = 0.005;
  return widthMM >= minWidthMM - slack && widthMM <= maxWidthMM + slack && heightMM >= minHeightMM - slack &&
         heightMM <= maxHeightMM + slack;
}

bool printerCustomRange(const std::string& name, TPrinterCustomRange& range) {
  Dests d;
  cups_dest_t* dest = d.find(name);
  if (!dest) return false;
  Connection c(dest);
  return c.info && customRangeOf(c.http, dest, c.info, range);
}

bool printerExists(const std::string& name) {
  Dests d;
  return d.find(name) != nullptr;
}

std::string optionValue(const std::string& options, const std::string& name) {
  if (!cups().loaded) return "";
  Options o(options);
  const char* v = cups().cupsGetOption(name.c_str(), o.count, o.list);
  return v ? v : "";
}

std::string setOption(const std::string& options, const std::string& name, const std::string& value) {
  // Without the library the options are kept as they stand and the new one follows them.
  if (!cups().loaded) return (options.empty() ? "" : options + " ") + name + "=" + quoted(value);
  Options o(options);
  o.count = cups().cupsAddOption(name.c_str(), value.c_str(), o.count, &o.list);
  return joinOptions(o.count, o.list);
}

std::string mediaForSize(double widthMM, double heightMM) {
  // Sides up to a hundred metres: the server counts in hundredths of a millimetre in an int.
  constexpr double kLongest = 100000;
  if (!(widthMM > 0) || !(heightMM > 0) || !(widthMM <= kLongest) || !(heightMM <= kLongest)) return {};
  double w = std::min(widthMM, heightMM), h = std::max(widthMM, heightMM);
  pwg_media_t* m = !cups().loaded ? nullptr : cups().pwgMediaForSize(int(std::lround(w * 100)), int(std::lround(h * 100)));
  // A standard size by its name, whichever side comes first; any other size is a custom paper
  // of the sides as given, width first, so its width is checked against the printer's widths.
  if (m && m->pwg && std::string(m->pwg).rfind("custom_", 0) != 0) return m->pwg;
  return customMediaName(widthMM, heightMM);
}

std::string customMediaName(double widthMM, double heightMM) {
  constexpr double kLongest = 100000;
  if (!(widthMM > 0) || !(heightMM > 0) || !(widthMM <= kLongest) || !(heightMM <= kLongest)) return {};
  // A side that is no hundredth of a millimetre would be named a side of 0.
  if (std::round(widthMM * 100) < 1 || std::round(heightMM * 100) < 1) return {};
  const std::string sides = millimetreText(widthMM) + "x" + millimetreText(heightMM) + "mm";
  return "custom_" + sides + "_" + sides;
}

bool sizeOfMedia(const std::string& media, double& widthMM, double& heightMM) {
  if (!cups().loaded) return false;
  pwg_media_t* m = cups().pwgMediaForPWG(media.c_str());
  if (!m) m = cups().pwgMediaForLegacy(media.c_str());
  if (!m || m->width <= 0 || m->length <= 0) return false;
  widthMM = m->width / 100.0;
  heightMM = m->length / 100.0;
  return true;
}

std::string paperSizeName(const std::string& media) {
  // A size name has three words, class, name and sides ("na_number-10_4.125x9.5in"), none of
  // which holds a "_"; the server's media keys add their variants after it.
  size_t first = media.find('_');
  size_t second = first == std::string::npos ? first : media.find('_', first + 1);
  if (second == std::string::npos || first == 0 || second == first + 1) return media;
  const size_t third = media.find('_', second + 1);
  const std::string sides = media.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  const bool named = sides.size() > 3 && sides.find('x') != std::string::npos &&
                     (sides.compare(sides.size() - 2, 2, "mm") == 0 || sides.compare(sides.size() - 2, 2, "in") == 0);
  return named ? media.substr(0, third) : media;
}

namespace {
// The sides a size name gives ("8.5x11in", "210x297mm" as its last word), in millimetres.
bool sidesOfSizeName(const std::string& size, double& widthMM, double& heightMM) {
  const size_t at = size.rfind('_');
  const std::string sides = at == std::string::npos ? size : size.substr(at + 1);
  if (sides.size() < 5) return false;
  const std::string unit = sides.substr(sides.size() - 2);
  if (unit != "mm" && unit != "in") return false;
  const size_t x = sides.find('x');
  if (x == std::string::npos) return false;
  double w = 0, h = 0;
  const char* end = sides.data() + sides.size() - 2;
  if (std::from_chars(sides.data(), sides.data() + x, w).ptr != sides.data() + x ||
      std::from_chars(sides.data() + x + 1, end, h).ptr != end || !(w > 0) || !(h > 0))
    return false;
  const double scale = unit == "in" ? 25.4 : 1;
  widthMM = w * scale;
  heightMM = h * scale;
  return true;
}

// The sizes people know by a name, as the server names them, with that name; null where the
// name follows from the series ("iso_a4" is "A4"). Sizes known only by their sides ("4 x 6 in",
// "8 x 10 in") are left out: their sides are their name.
struct KnownPaper {
  const char* size;
  const char* name;
};
constexpr KnownPaper kKnownPapers[] = {
    {"iso_a0_841x1189mm", nullptr}, {"iso_a1_594x841mm", nullptr}, {"iso_a2_420x594mm", nullptr},
    {"iso_a3_297x420mm", nullptr}, {"iso_a4_210x297mm", nullptr}, {"iso_a5_148x210mm", nullptr},
    {"iso_a6_105x148mm", nullptr}, {"iso_a7_74x105mm", nullptr}, {"iso_a8_52x74mm", nullptr},
    {"iso_a9_37x52mm", nullptr}, {"iso_a10_26x37mm", nullptr}, {"iso_2a0_1189x1682mm", "2A0"},
    {"iso_4a0_1682x2378mm", "4A0"},
    {"iso_b0_1000x1414mm", nullptr}, {"iso_b1_707x1000mm", nullptr}, {"iso_b2_500x707mm", nullptr},
    {"iso_b3_353x500mm", nullptr}, {"iso_b4_250x353mm", nullptr}, {"iso_b5_176x250mm", nullptr},
    {"iso_b6_125x176mm", nullptr}, {"iso_b7_88x125mm", nullptr}, {"iso_b8_62x88mm", nullptr},
    {"iso_b9_44x62mm", nullptr}, {"iso_b10_31x44mm", nullptr},
    {"jis_b0_1030x1456mm", nullptr}, {"jis_b1_728x1030mm", nullptr}, {"jis_b2_515x728mm", nullptr},
    {"jis_b3_364x515mm", nullptr}, {"jis_b4_257x364mm", nullptr}, {"jis_b5_182x257mm", nullptr},
    {"jis_b6_128x182mm", nullptr}, {"jis_b7_91x128mm", nullptr}, {"jis_b8_64x91mm", nullptr},
    {"jis_b9_45x64mm", nullptr}, {"jis_b10_32x45mm", nullptr},
    {"iso_ra0_860x1220mm", nullptr}, {"iso_ra1_610x860mm", nullptr}, {"iso_ra2_430x610mm", nullptr},
    {"iso_ra3_305x430mm", nullptr}, {"iso_ra4_215x305mm", nullptr},
    {"iso_sra0_900x1280mm", nullptr}, {"iso_sra1_640x900mm", nullptr}, {"iso_sra2_450x640mm", nullptr},
    {"iso_sra3_320x450mm", nullptr}, {"iso_sra4_225x320mm", nullptr},
    {"na_letter_8.5x11in", "Letter"}, {"na_legal_8.5x14in", "Legal"},
    {"na_executive_7.25x10.5in", "Executive"}, {"na_ledger_11x17in", "Tabloid"},
    {"na_invoice_5.5x8.5in", "Statement"}, {"na_foolscap_8.5x13in", "Foolscap"},
    {"na_oficio_8.5x13.4in", "Oficio"}, {"na_quarto_8.5x10.83in", "Quarto"},
    {"na_arch-a_9x12in", "Arch A"}, {"na_arch-b_12x18in", "Arch B"}, {"na_arch-c_18x24in", "Arch C"},
    {"na_arch-d_24x36in", "Arch D"}, {"na_arch-e_36x48in", "Arch E"},
    {"na_c_17x22in", "ANSI C"}, {"na_d_22x34in", "ANSI D"}, {"na_e_34x44in", "ANSI E"},
    {"na_super-a_8.94x14in", "Super A"}, {"na_super-b_13x19in", "Super B"},
    {"om_folio_210x330mm", "Folio"}, {"jpn_hagaki_100x148mm", "Postcard (Hagaki)"},
    // Envelopes after the papers of their sides, so that a size near both is the paper.
    {"iso_c0_917x1297mm", nullptr}, {"iso_c1_648x917mm", nullptr}, {"iso_c2_458x648mm", nullptr},
    {"iso_c3_324x458mm", nullptr}, {"iso_c4_229x324mm", nullptr}, {"iso_c5_162x229mm", nullptr},
    {"iso_c6_114x162mm", nullptr}, {"iso_c7_81x114mm", nullptr}, {"iso_dl_110x220mm", "Envelope DL"},
    {"na_number-9_3.875x8.875in", "Envelope #9"}, {"na_number-10_4.125x9.5in", "Envelope #10"},
    {"na_number-11_4.5x10.375in", "Envelope #11"}, {"na_number-12_4.75x11in", "Envelope #12"},
    {"na_number-14_5x11.5in", "Envelope #14"}, {"na_monarch_3.875x7.5in", "Envelope Monarch"},
    {"na_personal_3.625x6.5in", "Envelope Personal"}, {"na_a2_4.375x5.75in", "Envelope A2"},
    {"na_6x9_6x9in", "Envelope 6 x 9 in"}, {"na_10x13_10x13in", "Envelope 10 x 13 in"},
};

// "iso_a4" is "A4", "iso_c5" "Envelope C5", "jis_b4" "JIS B4", "iso_sra3" "SRA3".
std::string seriesName(const std::string& size) {
  for (auto [prefix, shown] : {std::pair{"iso_a", "A"}, {"iso_b", "B"}, {"iso_c", "Envelope C"}, {"iso_ra", "RA"},
                               {"iso_sra", "SRA"}, {"jis_b", "JIS B"}}) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (size.compare(0, n, prefix) != 0) continue;
    const size_t end = size.find('_', n);
    return shown + size.substr(n, end == std::string::npos ? std::string::npos : end - n);
  }
  return {};
}

// The known paper of this size name (its class and name, whatever its sides), or null.
const KnownPaper* knownPaper(const std::string& sizeName) {
  const size_t sides = sizeName.rfind('_');
  if (sides == std::string::npos) return nullptr;
  for (auto const& k : kKnownPapers)
    if (std::strncmp(k.size, sizeName.c_str(), sides) == 0 && k.size[sides] == '_') return &k;
  return nullptr;
}

std::string nameOf(const KnownPaper& k) { return k.name ? k.name : seriesName(k.size); }
}  // namespace

std::string paperDisplayName(const std::string& media, double widthMM, double heightMM) {
  const std::string size = paperSizeName(media);
  if (const KnownPaper* k = knownPaper(size)) return nameOf(*k);
  // A size the server names by its sides, within 5 points (1.76 mm, the usual tolerance of
  // page sizes) of a known paper: a description's A5 of 421 x 595 points is 148.52 x 209.9 mm.
  double w = widthMM, h = heightMM;
  if (!(w > 0 && h > 0)) sidesOfSizeName(size, w, h);
  constexpr double kNear = 5 * 25.4 / 72;
  const KnownPaper* best = nullptr;
  double bestDistance = 0;
  for (auto const& k : kKnownPapers) {
    double kw = 0, kh = 0;
    if (!sidesOfSizeName(k.size, kw, kh) || std::fabs(kw - w) > kNear || std::fabs(kh - h) > kNear) continue;
    const double d = (kw - w) * (kw - w) + (kh - h) * (kh - h);
    if (!best || d < bestDistance) best = &k, bestDistance = d;
  }
  if (best) return nameOf(*best);
  // Else the sides, as the name gives them ("custom_8x12in_8x12in") or in millimetres.
  const size_t at = size.rfind('_');
  std::string sides = at == std::string::npos ? std::string() : size.substr(at + 1);
  double nw = 0, nh = 0;
  if (sidesOfSizeName(size, nw, nh)) {
    const std::string unit = sides.substr(sides.size() - 2);
    sides.resize(sides.size() - 2);
    const size_t x = sides.find('x');
    return sides.substr(0, x) + " x " + sides.substr(x + 1) + " " + unit;
  }
  if (w > 0 && h > 0) return millimetreText(w) + " x " + millimetreText(h) + " mm";
  return media;
}

std::vector<TPrinterPaper> printerPapers(const std::string& name) {
  std::vector<TPrinterPaper> papers;
  Dests d;
  cups_dest_t* dest = d.find(name);
  if (!dest) return papers;
  Connection c(dest);
  if (!c.info) return papers;
  const int n = cups().cupsGetDestMediaCount(c.http, dest, c.info, CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < n; ++i) {
    cups_size_t size{};
    if (!cups().cupsGetDestMediaByIndex(c.http, dest, c.info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) || size.width <= 0 ||
        size.length <= 0)
      continue;
    TPrinterPaper p;
    // Borderless and other variants of one size come as media of their own ("…_borderless"):
    // the paper is known by its size, and the first of its variants stays.
    p.media = paperSizeName(size.media);
    if (std::any_of(papers.begin(), papers.end(), [&](TPrinterPaper const& q) { return q.media == p.media; }))
      continue;
    p.name = paperDisplayName(p.media, size.width / 100.0, size.length / 100.0);
    p.widthMM = size.width / 100.0;
    p.heightMM = size.length / 100.0;
    p.leftMM = size.left / 100.0;
    p.topMM = size.top / 100.0;
    p.rightMM = size.right / 100.0;
    p.bottomMM = size.bottom / 100.0;
    papers.push_back(std::move(p));
  }
  return papers;
}

std::vector<TPrinterOption> printerOptions(const std::string& name) {
  std::vector<TPrinterOption> out;
  Dests d;
  cups_dest_t* dest = d.find(name);
  if (!dest) return out;
  Connection c(dest);
  if (!c.info) return out;
  TPrinterOption media;
  media.name = "media";
  for (auto const& p : printerPapers(name)) {
    media.values.push_back(p.media);
    media.labels.push_back(p.name);
  }
  if (ipp_attribute_t* a = cups().cupsFindDestDefault(c.http, dest, c.info, "media"))
    if (const char* v = cups().ippGetString(a, 0, nullptr)) media.defaultValue = v;
  if (!media.values.empty()) out.push_back(std::move(media));
  for (const char* option : {"sides", "print-color-mode", "printer-resolution"}) {
    ipp_attribute_t* a = cups().cupsFindDestSupported(c.http, dest, c.info, option);
    if (!a) continue;
    TPrinterOption o;
    o.name = option;
    // Resolutions as a job names them: "600dpi", "600x300dpi", "236dpcm".
    auto text = [&](ipp_attribute_t* attr, int i) -> std::string {
      if (cups().ippGetValueTag(attr) == IPP_TAG_RESOLUTION) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = cups().ippGetResolution(attr, i, &y, &units);
        const char* unit = units == IPP_RES_PER_CM ? "dpcm" : "dpi";
        return (x == y ? std::to_string(x) : std::to_string(x) + "x" + std::to_string(y)) + unit;
      }
      const char* v = cups().ippGetString(attr, i, nullptr);
      return v ? v : "";
    };
    for (int i = 0; i < cups().ippGetCount(a); ++i) {
      const std::string v = text(a, i);
      if (v.empty()) continue;
      const char* shown = cups().cupsLocalizeDestValue(c.http, dest, c.info, option, v.c_str());
      o.values.push_back(v);
      o.labels.push_back(shown && *shown ? shown : v);
    }
    if (ipp_attribute_t* def = cups().cupsFindDestDefault(c.http, dest, c.info, option)) o.defaultValue = text(def, 0);
    if (!o.values.empty()) out.push_back(std::move(o));
  }
  return out;
}

std::string supportedOptions(const std::string& name, const std::string& options) {
  Dests d;
  cups_dest_t* dest = d.find(name);
  if (!dest) return {};
  Connection c(dest);
  if (!c.info) return {};
  Options o(options);
  Options kept("");
  for (int i = 0; i < o.count; ++i)
    if (cups().cupsCheckDestSupported(c.http, dest, c.info, o.list[i].name, o.list[i].value))
      kept.count = cups().cupsAddOption(o.list[i].name, o.list[i].value, kept.count, &kept.list);
  return joinOptions(kept.count, kept.list);
}

bool measurePrinter(const std::string& name, const std::string& options, TPrinterMetrics& metrics) {
  Dests d;
  cups_dest_t* dest = d.find(name);
  if (!dest) return false;
  Connection c(dest);
  if (!c.info) return false;
  TPrinterMetrics m;
  Options o(options);
  cups_size_t size{};
  // A paper the queue lists, by the name it lists it under (a description's own sizes come as
  // "custom_…" names, which the library's lookup by name never answers); its first variant.
  auto listed = [&](const std::string& want) {
    const int n = cups().cupsGetDestMediaCount(c.http, dest, c.info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n; ++i) {
      cups_size_t s{};
      if (cups().cupsGetDestMediaByIndex(c.http, dest, c.info, i, CUPS_MEDIA_FLAGS_DEFAULT, &s) && s.width > 0 &&
          s.length > 0 && paperSizeName(s.media) == want) {
        size = s;
        return true;
      }
    }
    return false;
  };
  // The paper a name asks for, as the queue has it; false when it has none of that name or size.
  auto take = [&](std::string media) {
    // A paper is known by its size: the server's variants of it ("…_borderless") are that paper.
    media = paperSizeName(media);
    if (media.empty()) return false;
    if (listed(media)) return true;
    // An old-style name ("A4", "Letter", "na-letter") is the paper the server names so.
    if (!cups().pwgMediaForPWG(media.c_str())) {
      const pwg_media_t* p = cups().pwgMediaForPPD(media.c_str());
      if (!p) p = cups().pwgMediaForLegacy(media.c_str());
      if (p && p->pwg && listed(p->pwg)) return true;
    }
    // The library answers a name with the listed paper nearest its size (within 1.76 mm): only a
    // listed paper of that very size is taken so, a custom size never.
    if (media.rfind("custom_", 0) != 0 &&
        cups().cupsGetDestMediaByName(c.http, dest, c.info, media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
        !(cups().pwgMediaForPWG(media.c_str()) && media != paperSizeName(size.media)))
      return true;
    // A size within the queue's custom range is taken as it is asked, with the margins the queue
    // keeps.
    TPrinterCustomRange range;
    double w = 0, h = 0;
    if (sizeOfMedia(media, w, h) && customRangeOf(c.http, dest, c.info, range) && range.takes(w, h)) {
      size = cups_size_t{};
      std::snprintf(size.media, sizeof size.media, "%s", media.c_str());
      size.width = int(std::lround(w * 100));
      size.length = int(std::lround(h * 100));
      size.left = int(std::lround(range.leftMM * 100));
      size.top = int(std::lround(range.topMM * 100));
      return true;
    }
    return false;
  };
  // The asked paper, else the queue's own: its "media" option, else its "media-default" (the
  // library's own default-media call prefers the locale's paper to the queue's). A paper the
  // queue cannot take gives the queue's own too.
  std::string asked, own;
  if (const char* v = cups().cupsGetOption("media", o.count, o.list)) asked = v;
  if (const char* v = cups().cupsGetOption("media", dest->num_options, dest->options)) own = v;
  if (own.empty())
    if (ipp_attribute_t* a = cups().cupsFindDestDefault(c.http, dest, c.info, "media"))
      if (const char* v = cups().ippGetString(a, 0, nullptr)) own = v;
  bool have = take(asked) || take(own);
  if (!have) have = cups().cupsGetDestMediaDefault(c.http, dest, c.info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
  if (have && size.width > 0 && size.length > 0) {
    m.paperWidthMM = size.width / 100.0;
    m.paperHeightMM = size.length / 100.0;
    m.leftMM = size.left / 100.0;
    m.topMM = size.top / 100.0;
    m.media = paperSizeName(size.media);
  }
  if (ipp_attribute_t* res = cups().cupsFindDestDefault(c.http, dest, c.info, "printer-resolution")) {
    ipp_res_t units;
    int y = 0;
    int x = cups().ippGetResolution(res, 0, &y, &units);
    if (units == IPP_RES_PER_CM) x = int(std::lround(x * 2.54));
    if (x > 0) m.dpi = x;
  }
  // A resolution the options ask for ("300dpi", "600x300dpi", "118dpcm"): its horizontal one.
  if (const char* asked = cups().cupsGetOption("printer-resolution", o.count, o.list)) {
    const std::string r = asked;
    const size_t unitAt = r.find_first_not_of("0123456789x");
    const std::string unit = unitAt == std::string::npos ? std::string() : r.substr(unitAt);
    int x = 0;
    if (std::from_chars(r.data(), r.data() + r.size(), x).ec == std::errc() && x > 0 && (unit == "dpi" || unit == "dpcm"))
      m.dpi = unit == "dpcm" ? int(std::lround(x * 2.54)) : x;
  }
  const char* orient = cups().cupsGetOption("orientation-requested", o.count, o.list);
  m.landscape = orient && (std::string(orient) == "4" || std::string(orient) == "5");
  metrics = m;
  return true;
}

bool printPdfFile(const std::string& printer, const std::string& pdfFile, const std::string& title, int copies,
                  const std::string& options, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  std::string bytes;
  if (!readWholeFile(pdfFile, bytes)) return fail("cannot read " + pdfFile);
  if (!cups().loaded) return fail("the print library (libcups.so.2) cannot be loaded");
  Dests d;
  cups_dest_t* dest = d.find(printer);
  if (!dest) return fail(printer.empty() ? "no printer" : "no printer named " + printer);
  Connection c(dest);
  if (!c.info) return fail("the print server does not answer");
  Options o(options);
  if (copies > 1) o.count = cups().cupsAddOption("copies", std::to_string(copies).c_str(), o.count, &o.list);
  // The server prints a custom paper within 1.76 mm of a listed one on the listed paper; a queue
  // with a description of its own takes the size exactly as its custom page size (a queue
  // without one ignores the option).
  if (const char* media = cups().cupsGetOption("media", o.count, o.list); media && std::string(media).rfind("custom_", 0) == 0)
    if (const pwg_media_t* m = cups().pwgMediaForPWG(media); m && m->width > 0 && m->length > 0) {
      const std::string size = "Custom." + millimetreText(m->width / 100.0) + "x" + millimetreText(m->length / 100.0) + "mm";
      o.count = cups().cupsAddOption("PageSize", size.c_str(), o.count, &o.list);
    }
  int job = 0;
  if (cups().cupsCreateDestJob(c.http, dest, c.info, &job, title.c_str(), o.count, o.list) > IPP_STATUS_OK_CONFLICTING ||
      job <= 0)
    return fail(cups().cupsLastErrorString());
  if (cups().cupsStartDestDocument(c.http, dest, c.info, job, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
      HTTP_STATUS_CONTINUE) {
    cups().cupsCancelDestJob(c.http, dest, job);
    return fail(cups().cupsLastErrorString());
  }
  if (cups().cupsWriteRequestData(c.http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    cups().cupsFinishDestDocument(c.http, dest, c.info);
    cups().cupsCancelDestJob(c.http, dest, job);
    return fail(cups().cupsLastErrorString());
  }
  if (cups().cupsFinishDestDocument(c.http, dest, c.info) > IPP_STATUS_OK_CONFLICTING) return fail(cups().cupsLastErrorString());
  return true;
}

}  // namespace platform
