// TIFF on libtiff, the first directory: strips and tiles, any photometric the library's RGBA
// reader knows (bilevel, grey, palette, RGB, YCbCr, CMYK, 16 bits, alpha laid on black).
// Extracts are decoded in bands of whole strips or tile rows, so only the strips and tiles that
// meet the extract are read. Files are read as they are decoded; memory is read in place.
// Images keep the width and height of the file: the Orientation tag's mirrorings are applied,
// and a quarter-turned picture (orientations 5 to 8) is given mirrored about its diagonal.
// Deflated strips and tiles are always decoded whole, by the library's fast inflater; where it
// finds a strip damaged, zlib gives the answer instead (libdeflate_zlib_decompress below).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/imagecodec_detail.h"
#include "platform/library_calls.h"

namespace platform::codec {
namespace {

// libtiff is opened at the first TIFF read or written, not at start: with the codecs it links
// it would add half a megabyte to every run of the programs, which seldom meet a TIFF.
#define KESTROVA_TIFF_CALLS(X) \
  X(TIFFClientOpenExt) \
  X(TIFFClose) \
  X(TIFFComputeStrip) \
  X(TIFFDefaultStripSize) \
  X(TIFFFlush) \
  X(TIFFGetField) \
  X(TIFFGetFieldDefaulted) \
  X(TIFFGetStrileByteCountWithErr) \
  X(TIFFGetStrileOffsetWithErr) \
  X(TIFFIsTiled) \
  X(TIFFNumberOfStrips) \
  X(TIFFNumberOfTiles) \
  X(TIFFOpenOptionsAlloc) \
  X(TIFFOpenOptionsFree) \
  X(TIFFOpenOptionsSetErrorHandlerExtR) \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
  X(TIFFOpenOptionsSetWarningHandlerExtR) \
  X(TIFFRGBAImageBegin) \
  X(TIFFRGBAImageEnd) \
  X(TIFFRGBAImageGet) \
  X(TIFFRGBAImageOK) \
  X(TIFFReadEncodedStrip) \
 X(TIFFReadRawStrip) \
  X(TIFFSetField) \
  X(TIFFStripSize) \
 X(TIFFVStripSize) \
  X(TIFFWriteScanline)

struct Tiff {
#define KESTROVA_TIFF_MEMBER(name) decltype(&::name) name = nullptr;
  KESTROVA_TIFF_CALLS(KESTROVA_TIFF_MEMBER)
#undef KESTROVA_TIFF_MEMBER
  bool loaded = false;
};

const Tiff& tiff() {
  static const Tiff lib = [] {
    Tiff t;
    void* h = openLibrary("libtiff.so.6");
    if (!h) return t;
    t.loaded = true;
#define KESTROVA_TIFF_LOAD(name) t.loaded &= bindCall(h, #name, t.name);
    KESTROVA_TIFF_CALLS(KESTROVA_TIFF_LOAD)
#undef KESTROVA_TIFF_LOAD
    return t;
  }();
  return lib;
}

// The TIFF library inflates a whole deflated strip or tile with libdeflate, which takes a stream
// that would run past the strip for a sound one and leaves the strip's last bytes as its buffer
// held them (another strip's, whatever was read before). Every program exports this function
// (platform/CMakeLists.txt), so the library's call reaches it first: a strip libdeflate finds
// sound is its answer; any other is inflated again by zlib as the library's own zlib path would,
// the strip filled from the stream's start or the damage reported, so that a damaged strip gives
// the same rows or the same refusal however it is read.
enum : int { kDeflateSuccess = 0, kDeflateBadData = 1, kDeflateInsufficientSpace = 3 };
using TfastInflate = int (*)(void*, const void*, size_t, void*, size_t, size_t*);

TfastInflate fastInflate() {
  static const TfastInflate call = [] {
    TfastInflate c = nullptr;
    if (void* h = openLibrary("libdeflate.so.0")) bindCall(h, "libdeflate_zlib_decompress", c);
    return c;
  }();
  return call;
}

// zlib's reading of a whole strip, step for step as the TIFF library's zlib path reads one: true
// when the strip is filled from the stream's start (a stream longer than the strip is cut).
// Without `out` the rows pass through a small window and are dropped: only the verdict is kept.
bool inflateCarefully(const void* in, size_t inBytes, void* out, size_t outBytes) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::vector<uint8_t> window(out ? 0 : 1 << 16);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  size_t inLeft = inBytes, outLeft = outBytes;
  bool ok = true;
  while (ok && outLeft > 0) {
    const uInt availIn = uInt(std::min<size_t>(inLeft, UINT_MAX));
    const uInt availOut = uInt(std::min<size_t>(outLeft, out ? UINT_MAX : window.size()));
    z.next_out = out ? static_cast<Bytef*>(out) + (outBytes - outLeft) : window.data();
    z.avail_in = availIn;
    z.avail_out = availOut;
    const int state = inflate(&z, Z_PARTIAL_FLUSH);
    inLeft -= availIn - z.avail_in;
    outLeft -= availOut - z.avail_out;
    if (state == Z_STREAM_END) break;
    ok = state == Z_OK;
  }
  inflateEnd(&z);
  return ok && outLeft == 0;
}

}  // namespace
}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) int libdeflate_zlib_decompress(void* decompressor, const void* in,
                                                                                size_t inBytes, void* out,
                                                                                size_t outBytes, size_t* outSize) {
  using namespace platform::codec;
  const TfastInflate fast = fastInflate();
  const int result = fast ? fast(decompressor, in, inBytes, out, outBytes, outSize) : kDeflateBadData;
  // Only the library's call (whole strip, no sizes asked) is answered anew.
  if (result == kDeflateSuccess || outSize) return result;
  return inflateCarefully(in, inBytes, out, outBytes) ? kDeflateInsufficientSpace : kDeflateBadData;
}

namespace platform::codec {
namespace {

// Whether the TIFF library's calls of libdeflate reach the function above; where they would not
// (a program linked without exporting it), every deflated strip goes through zlib.
bool damagedStripsInflateCarefully() {
  static const bool yes =
      dlsym(RTLD_DEFAULT, "libdeflate_zlib_decompress") == reinterpret_cast<void*>(&libdeflate_zlib_decompress);
  return yes;
}

// The most one allocation inside the library may take: an extract's worth of 32-bit pixels.
constexpr tmsize_t kMostTiffAlloc = tmsize_t(kMaxImagePixels * 4);
constexpr int kBandRows = 64;  // rows decoded at a time, widened to whole strips or tile rows

// The most bytes of samples one byte of a strip or tile can give, by compression: PackBits
// repeats a byte 128 times for two; an LZW code of at least 9 bits stands for at most 4096
// bytes; deflate copies at most 258 bytes for two bits; an LZMA match of 273 bytes costs 0.3 bits
// at the least (about 7000:1 on zeros), and a ZSTD block of 128 KB of one byte takes 4 bytes
// (both doubled for safety). JPEG is bounded in pixels as the JPEG reader bounds it.
constexpr uint64_t kPackBitsBytesPerByte = 64;
constexpr uint64_t kLzwBytesPerByte = 4096 * 8 / 9 + 1;
constexpr uint64_t kDeflateBytesPerByte = 1032;
constexpr uint64_t kLzmaBytesPerByte = 16384;
constexpr uint64_t kZstdBytesPerByte = 65536;
constexpr uint64_t kJpegPixelsPerByte = 8 * 32 * 32;
// Fax codes: a row the same as the one above takes one bit in the two-dimensional codes (G4, G3
// with 2-D rows); a one-dimensional row (MH, G3) begins with a white run's code of 4 bits or more,
// and its longest run per bit is the 1664-pixel white make-up code of 6 bits.
constexpr uint64_t kFaxMinRowBits = 4;
constexpr uint64_t kFaxRunPixels = 1664, kFaxRunBits = 6;

using u128 = unsigned __int128;

// Whether `bytes` of a strip or tile can code w x h pixels of `bits` each in `compression`.
// Codings not named here (JBIG, WebP, LERC ...) may code a whole picture in a few bytes.
bool strileCanHold(uint16_t compression, bool twoDimensionalFax, uint64_t w, uint64_t h, uint64_t bits,
                   uint64_t bytes) {
  const u128 sampleBits = u128(w) * h * bits, have = u128(bytes) * 8;
  switch (compression) {
    case COMPRESSION_NONE: return sampleBits <= have;
    case COMPRESSION_PACKBITS: return sampleBits <= have * kPackBitsBytesPerByte;
    case COMPRESSION_LZW: return sampleBits <= have * kLzwBytesPerByte;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return sampleBits <= have * kDeflateBytesPerByte;
    case COMPRESSION_LZMA: return sampleBits <= have * kLzmaBytesPerByte;
    case COMPRESSION_ZSTD: return sampleBits <= have * kZstdBytesPerByte;
    case COMPRESSION_JPEG: return u128(w) * h <= u128(bytes) * kJpegPixelsPerByte;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      if (twoDimensionalFax) return h <= have;
      return u128(h) * std::max(kFaxMinRowBits * kFaxRunPixels, w * kFaxRunBits) <= have * kFaxRunPixels;
    default: return true;
  }
}

// Where the library reads and writes: memory, a file handle, or a growing text for encoding.
struct TtiffIo {
  const uint8_t* bytes = nullptr;
  uint64_t length = 0;
  int fd = -1;
  std::string* out = nullptr;
  uint64_t pos = 0;
  std::string message;  // the library's last error, or a warning of data left unread
};

// The first bytes of a strip or tile, fewer at the file's end.
std::string strileHead(const TtiffIo& io, uint64_t offset, uint64_t bytes) {
  std::string head(size_t(std::min<uint64_t>(bytes, 32)), '\0');
  if (io.fd >= 0) {
    const ssize_t got = ::pread(io.fd, head.data(), head.size(), off_t(offset));
    head.resize(got > 0 ? size_t(got) : 0);
  } else if (io.bytes && offset < io.length) {
    head.assign(reinterpret_cast<const char*>(io.bytes) + offset, size_t(std::min<uint64_t>(head.size(), io.length - offset)));
  } else {
    head.clear();
  }
  return head;
}

// The width and height a strip of WebP, JBIG or uncompressed LERC states in its own header
// (these codings may code a whole picture of one colour in a few bytes, so their bytes bound
// nothing); false where the header is not there to read.
bool codedSize(uint16_t compression, uint16_t fillOrder, std::string head, uint64_t& cw, uint64_t& ch) {
  // The library keeps a JBIG stream's bytes bit-reversed in a file of the default fill order.
  if (compression == COMPRESSION_JBIG && fillOrder != FILLORDER_LSB2MSB)
    for (char& c : head) {
      uint8_t v = uint8_t(c), r = 0;
      for (int k = 0; k < 8; ++k) r = uint8_t(r << 1 | (v >> k & 1));
      c = char(r);
    }
  const auto b = [&](size_t i) { return uint64_t(uint8_t(head[i])); };
  const auto le = [&](size_t i, int n) {
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | b(i + size_t(k));
    return v;
  };
  if (compression == COMPRESSION_WEBP) {
    if (head.size() < 25 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WEBP") != 0) return false;
    if (head.compare(12, 4, "VP8L") == 0 && b(20) == 0x2F) {
      const uint64_t v = le(21, 4);
      cw = (v & 0x3FFF) + 1, ch = (v >> 14 & 0x3FFF) + 1;
    } else if (head.size() < 30) {
      return false;
    } else if (head.compare(12, 4, "VP8 ") == 0 && b(23) == 0x9D && b(24) == 0x01 && b(25) == 0x2A) {
      cw = le(26, 2) & 0x3FFF, ch = le(28, 2) & 0x3FFF;
    } else if (head.compare(12, 4, "VP8X") == 0) {
      cw = le(24, 3) + 1, ch = le(27, 3) + 1;
    } else {
      return false;
    }
    return true;
  }
  if (compression == COMPRESSION_JBIG) {  // the BIH: sizes big-endian at 4 and 8
    if (head.size() < 20) return false;
    cw = b(4) << 24 | b(5) << 16 | b(6) << 8 | b(7);
    ch = b(8) << 24 | b(9) << 16 | b(10) << 8 | b(11);
    return true;
  }
  if (compression == COMPRESSION_LERC) {  // a blob of version 3 or later; one in deflate or zstd is not read
    if (head.size() < 26 || head.compare(0, 6, "Lerc2 ") != 0 || le(6, 4) < 3) return false;
    ch = le(14, 4), cw = le(18, 4);
    return true;
  }
  return false;
}

// "" when every strip or tile lies inside the file and its bytes can code its pixels; else why
// not. Old-style JPEG finds its data by tags of its own: only the whole file bounds it.
std::string strileRefusal(TIFF* tif, const TtiffIo& io, uint32_t w, uint32_t h, uint64_t fileBytes) {
  uint16_t compression = COMPRESSION_NONE, spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK, fillOrder = FILLORDER_MSB2LSB;
  uint32_t faxOptions = 0;
  tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  tiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (compression == COMPRESSION_CCITTFAX3) tiff().TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &faxOptions);
  const bool twoDimensionalFax =
      compression == COMPRESSION_CCITTFAX4 ||
      (compression == COMPRESSION_CCITTFAX3 && (faxOptions & GROUP3OPT_2DENCODING));
  if (compression == COMPRESSION_OJPEG)
    return sizeRefusal("TIFF", w, h, fileBytes, u128(w) * h <= u128(fileBytes) * kJpegPixelsPerByte);

  const bool tiled = tiff().TIFFIsTiled(tif);
  const char* unit = tiled ? "tile" : "strip";
  uint32_t tw = w, th = h;
  if (tiled) {
    tiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    tiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) return "TIFF: no tile size";
  } else {
    tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &th);
    th = std::clamp<uint32_t>(th, 1, h);
  }
  const uint64_t across = (uint64_t(w) + tw - 1) / tw, down = (uint64_t(h) + th - 1) / th;
  const bool separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
  const uint64_t count = tiled ? tiff().TIFFNumberOfTiles(tif) : tiff().TIFFNumberOfStrips(tif);
  if (count != across * down * (separate ? spp : 1))
    return std::string("TIFF: the ") + unit + "s do not cover the image";
  // Subsampled colour planes may spend as little as one sample's bits on a pixel.
  const uint64_t bits =
      std::max<uint64_t>(1, separate || photometric == PHOTOMETRIC_YCBCR ? bps : uint64_t(spp) * bps);
  for (uint64_t s = 0; s < count; ++s) {
    int bad = 0;
    const uint64_t offset = tiff().TIFFGetStrileOffsetWithErr(tif, uint32_t(s), &bad);
    const uint64_t bytes = bad ? 0 : tiff().TIFFGetStrileByteCountWithErr(tif, uint32_t(s), &bad);
    const std::string which = std::string(unit) + " " + std::to_string(s + 1) + " of " + std::to_string(count);
    if (bad) return "TIFF: the place of " + which + " cannot be read";
    if (bytes == 0 || offset >= fileBytes || bytes > fileBytes - offset)
      return "TIFF: " + which + " (" + std::to_string(bytes) + " bytes at " + std::to_string(offset) +
             ") does not lie inside the file of " + std::to_string(fileBytes) + " bytes";
    const uint64_t i = s % (across * down), col = i % across * tw, row = i / across * th;
    const uint64_t pw = std::min<uint64_t>(tw, w - col), ph = std::min<uint64_t>(th, h - row);
    if (!strileCanHold(compression, twoDimensionalFax, pw, ph, bits, bytes))
      return sizeRefusal("TIFF", w, h, fileBytes, false);
    // The codec makes room for the whole strip before it finds its data of another size; the
    // JBIG decoder makes room for the size its stream states, and fails on any but the strip's.
    uint64_t cw = 0, ch = 0;
    if (codedSize(compression, fillOrder, strileHead(io, offset, bytes), cw, ch) &&
        (cw < pw || ch < ph || (compression == COMPRESSION_JBIG && (cw != pw || ch != ph))))
      return "TIFF: " + which + " holds " + std::to_string(cw) + " x " + std::to_string(ch) + " pixels of its " +
             std::to_string(pw) + " x " + std::to_string(ph);
  }
  return {};
}

// Grey rows of 8 or 16 bits into the library's raster, as its own routine puts them but for the
// step to the next row: the library's steps by `fromskew` pixels as if each were one byte, which
// in a tile cut at the image's right edge slants every row after the first when a pixel has more
// samples than its grey (an alpha) or 16 bits.
void putGreyRows(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h, int32_t fromskew,
                 int32_t toskew, unsigned char* pp) {
  const bool wide = img->bitspersample == 16;  // samples in the machine's order, the high byte kept
  const int step = img->samplesperpixel * (wide ? 2 : 1);
  for (; h > 0; --h) {
    for (uint32_t x = w; x > 0; --x, pp += step) {
      uint16_t v = *pp;
      if (wide) std::memcpy(&v, pp, 2), v >>= 8;
      *cp++ = img->BWmap[v][0];
    }
    cp += toskew;
    pp += ptrdiff_t(fromskew) * step;
  }
}

// How an orientation (1 to 8) turns the stored rows into the picture's, without a quarter turn.
bool mirroredAcross(uint16_t orientation) {
  return orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}
bool upsideDown(uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* io = static_cast<TtiffIo*>(h);
  if (n <= 0) return 0;
  if (io->fd >= 0) {
    const ssize_t got = ::pread(io->fd, buf, size_t(n), off_t(io->pos));
    if (got < 0) return -1;
    io->pos += uint64_t(got);
    return got;
  }
  const uint8_t* src = io->out ? reinterpret_cast<const uint8_t*>(io->out->data()) : io->bytes;
  const uint64_t length = io->out ? io->out->size() : io->length;
  if (io->pos >= length) return 0;
  const uint64_t take = std::min<uint64_t>(uint64_t(n), length - io->pos);
  std::memcpy(buf, src + io->pos, size_t(take));
  io->pos += take;
  return tmsize_t(take);
}

tmsize_t tiffWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* io = static_cast<TtiffIo*>(h);
  if (!io->out || n < 0) return -1;
  if (io->out->size() < io->pos + uint64_t(n)) io->out->resize(size_t(io->pos + uint64_t(n)));
  std::memcpy(io->out->data() + io->pos, buf, size_t(n));
  io->pos += uint64_t(n);
  return n;
}

toff_t tiffSize(thandle_t h) {
  auto* io = static_cast<TtiffIo*>(h);
  return io->out ? io->out->size() : io->length;
}

toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto* io = static_cast<TtiffIo*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = io->pos;
  else if (whence == SEEK_END) base = tiffSize(h);
  io->pos = base + off;
  return io->pos;
}

int tiffClose(thandle_t) { return 0; }

// Memory is handed to the library as a mapped file, so it reads strips in place; a file is
// mapped read-only (the library's unmapped reading of uncompressed tiles refuses good files).
int tiffMap(thandle_t h, void** base, toff_t* size) {
  auto* io = static_cast<TtiffIo*>(h);
  if (io->bytes) {
    *base = const_cast<uint8_t*>(io->bytes);
    *size = io->length;
    return 1;
  }
  if (io->fd < 0 || io->length == 0) return 0;
  void* p = ::mmap(nullptr, size_t(io->length), PROT_READ, MAP_PRIVATE, io->fd, 0);
  if (p == MAP_FAILED) return 0;
  *base = p;
  *size = io->length;
  return 1;
}
void tiffUnmap(thandle_t h, void* base, toff_t size) {
  if (!static_cast<TtiffIo*>(h)->bytes) ::munmap(base, size_t(size));
}

int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  static_cast<TtiffIo*>(user)->message = std::string(module ? module : "") + (module ? ": " : "") + text;
  return 1;
}
// Warnings pass, but for the fax decoders': a premature end or a row of the wrong length leaves
// the rest of the strip unwritten while the read succeeds, so what those rows hold would depend on
// what the buffer held before.
int tiffWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  if (!module || std::strncmp(module, "Fax", 3) != 0) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  static_cast<TtiffIo*>(user)->message = std::string(module) + ": " + text;
  return 1;
}

TIFF* openTiffOn(TtiffIo& io, const char* mode) {
  if (!tiff().loaded) {
    io.message = "the TIFF library (libtiff.so.6) cannot be loaded";
    return nullptr;
  }
  TIFFOpenOptions* opts = tiff().TIFFOpenOptionsAlloc();
  tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMostTiffAlloc);
  tiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, &io);
  tiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, &io);
  TIFF* tif = tiff().TIFFClientOpenExt("image", mode, &io, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                tiffUnmap, opts);
  tiff().TIFFOpenOptionsFree(opts);
  return tif;
}

std::string tiffFailure(const TtiffIo& io, const char* what) {
  return std::string("TIFF: ") + what + (io.message.empty() ? std::string() : ": " + io.message);
}

class TtiffSource : public TimageSource {
 public:
  TtiffSource(Tencoded bytes, std::unique_ptr<TtiffIo> io, TIFF* tif)
      : fbytes(std::move(bytes)), fio(std::move(io)), ftif(tif) {
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bps = 1;
    tiff().TIFFGetField(ftif, TIFFTAG_IMAGEWIDTH, &w);
    tiff().TIFFGetField(ftif, TIFFTAG_IMAGELENGTH, &h);
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_BITSPERSAMPLE, &bps);
    fwidth = int(w);
    fheight = int(h);
    fbits = int(spp) * int(bps);
    uint32_t unit = 0;
    if (tiff().TIFFIsTiled(ftif)) tiff().TIFFGetField(ftif, TIFFTAG_TILELENGTH, &unit);
    else tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_ROWSPERSTRIP, &unit);
    funit = int(std::clamp<uint32_t>(unit, 1, h ? h : 1));
    uint16_t compression = COMPRESSION_NONE;
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_COMPRESSION, &compression);
    fdeflated = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    if (fdeflated && !damagedStripsInflateCarefully())
      tiff().TIFFSetField(ftif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
  }
  ~TtiffSource() override {
    tiff().TIFFClose(ftif);
    if (fio->fd >= 0) ::close(fio->fd);
  }
  [[nodiscard]] ImageKind kind() const override { return ImageKind::Tiff; }

 protected:
  bool decode(int left, int top, int w, int h, PixelLayout layout, uint8_t* out, size_t stride,
              std::string& error) override {
    fio->message.clear();
    fdeadline = Clock::now() + kDecodeTimeLimit;
    return decodeBands(left, top, w, h, layout, out, stride, error);
  }

 private:
  static uint8_t* put(uint8_t* rgb, uint32_t abgr) {
    rgb[0] = uint8_t(TIFFGetR(abgr));
    rgb[1] = uint8_t(TIFFGetG(abgr));
    rgb[2] = uint8_t(TIFFGetB(abgr));
    return rgb + 3;
  }
  bool late(std::string& error) const {
    if (Clock::now() <= fdeadline) return false;
    error = "TIFF: decoding took too long";
    return true;
  }

  // The extract's rows in bands of whole strips or tile rows, so that each strip or tile is
  // decoded once. The library is asked for the rows and columns as the file stores them; the
  // orientation is applied here, for the whole image at once (the library would turn every band
  // over on its own). Bands of a tiled file span whole tiles across.
  bool decodeBands(int left, int top, int w, int h, PixelLayout layout, uint8_t* out, size_t stride,
                   std::string& error) {
    char emsg[1024] = "";
    TIFFRGBAImage img;
    if (!tiff().TIFFRGBAImageBegin(&img, ftif, 1, emsg)) {
      error = std::string("TIFF: ") + emsg;
      return false;
    }
    img.req_orientation = img.orientation;  // no turning inside the library
    if (img.isContig && img.put.contig && img.BWmap &&
        (img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE) &&
        (img.bitspersample == 8 || img.bitspersample == 16))
      img.put.contig = putGreyRows;
    const bool flipH = mirroredAcross(img.orientation), flipV = upsideDown(img.orientation);
    const int sx0 = flipH ? fwidth - left - w : left;  // the extract as stored
    const int sy0 = flipV ? fheight - top - h : top;
    int c0 = 0, c1 = fwidth;
    if (tiff().TIFFIsTiled(ftif)) {
      uint32_t tw = 0;
      tiff().TIFFGetField(ftif, TIFFTAG_TILEWIDTH, &tw);
      if (tw == 0) {
        tiff().TIFFRGBAImageEnd(&img);
        error = "TIFF: no tile size";
        return false;
      }
      c0 = int(int64_t(sx0) / tw * tw);
      c1 = int(std::min<int64_t>(fwidth, (int64_t(sx0) + w + tw - 1) / tw * tw));
    }
    const int cw = c1 - c0;
    // Subsampled colour is stored in blocks of rows: the library reads a band that starts inside
    // a block as if its first row began one, so the first band starts on the block grid, and in
    // a tiled file (where it steps through a tile by rows of whole samples) at a tile's top.
    // The JBIG codec decodes only whole strips: bands of these files are whole strips. A deflated
    // strip read in part goes through zlib, down to the band's last row; whether the rest of it
    // is sound, as a whole read would find, is asked of zlib alone (wholeStripSound). Tiles are
    // always read whole.
    int grid = 1;
    uint16_t compression = COMPRESSION_NONE;
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_COMPRESSION, &compression);
    const bool wholeStrips = compression == COMPRESSION_JBIG;
    if (img.photometric == PHOTOMETRIC_YCBCR) {
      uint16_t subH = 1, subV = 1;
      tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_YCBCRSUBSAMPLING, &subH, &subV);
      grid = tiff().TIFFIsTiled(ftif) ? funit : std::max<int>(1, subV);
    }
    if (wholeStrips) grid = funit;
    const int first = sy0 - sy0 % grid;
    const int last = wholeStrips ? int(std::min<int64_t>(fheight, (int64_t(sy0) + h + funit - 1) / funit * funit)) : sy0 + h;
    auto bandEnd = [&](int y0) {
      int y1 = std::min(last, (y0 / funit + 1) * funit);
      while (y1 - y0 < kBandRows && y1 < last) y1 = std::min(last, y1 + funit);
      return y1;
    };
    int most = 0;
    for (int y0 = first; y0 < sy0 + h; y0 = bandEnd(y0)) most = std::max(most, bandEnd(y0) - y0);
    error = extractRefusal("TIFF", uint64_t(cw), uint64_t(most));
    bool ok = error.empty();
    std::vector<uint32_t> raster(ok ? size_t(cw) * size_t(most) : 0);
    std::vector<uint8_t> rgb(size_t(w) * 3);
    for (int y0 = first; ok && y0 < sy0 + h;) {
      const int y1 = bandEnd(y0);
      img.row_offset = y0;
      img.col_offset = c0;
      if (late(error)) {
        ok = false;
      } else if (!tiff().TIFFRGBAImageGet(&img, raster.data(), uint32_t(cw), uint32_t(y1 - y0)) ||
                 !fio->message.empty() || !wholeStripSound(y1)) {
        // A decoder that reported damage may still answer success with part of a strip written.
        error = tiffFailure(*fio, "damaged or truncated data");
        ok = false;
      } else {
        for (int sy = std::max(y0, sy0); sy < std::min(y1, sy0 + h); ++sy) {
          const uint32_t* src = raster.data() + size_t(sy - y0) * size_t(cw);
          uint8_t* dst = rgb.data();
          for (int x = 0; x < w; ++x) dst = put(dst, src[(flipH ? fwidth - 1 - (left + x) : left + x) - c0]);
          const int y = flipV ? fheight - 1 - sy : sy;
          rgbToLayout(rgb.data(), w, layout, out + size_t(y - top) * stride);
        }
      }
      y0 = y1;
    }
    tiff().TIFFRGBAImageEnd(&img);
    return ok;
  }

  // A band that ends inside a strip had it decoded only down to its last row, which finds no
  // damage further on: the whole strip is decoded once more to see that it is sound, as reading
  // the whole image would decode it. Tiles are always decoded whole. A deflated strip's stream is
  // only run through zlib, its rows dropped as they come: the verdict a whole read would give
  // (libdeflate's, or zlib's where libdeflate finds damage) without holding the strip.
  bool wholeStripSound(int end) {
    if (end >= fheight || end % funit == 0 || tiff().TIFFIsTiled(ftif)) return true;
    uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_PLANARCONFIG, &planar);
    tiff().TIFFGetFieldDefaulted(ftif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (fdeflated) {
      const int first = (end - 1) / funit * funit;
      const tmsize_t size = tiff().TIFFVStripSize(ftif, uint32_t(std::min(funit, fheight - first)));
      if (size <= 0) return false;
      for (uint16_t plane = 0; plane < (planar == PLANARCONFIG_SEPARATE ? spp : 1); ++plane) {
        const uint32_t strip = tiff().TIFFComputeStrip(ftif, uint32_t(end - 1), plane);
        int err = 0;
        const uint64_t raw = tiff().TIFFGetStrileByteCountWithErr(ftif, strip, &err);
        if (err || raw == 0 || raw > uint64_t(kMostTiffAlloc)) return false;
        fscratch.resize(size_t(raw));
        if (tiff().TIFFReadRawStrip(ftif, strip, fscratch.data(), tmsize_t(raw)) != tmsize_t(raw) ||
            !fio->message.empty() || !inflateCarefully(fscratch.data(), size_t(raw), nullptr, size_t(size)))
          return false;
      }
      return true;
    }
    const tmsize_t size = tiff().TIFFStripSize(ftif);
    if (size <= 0 || size > kMostTiffAlloc) return false;
    fscratch.resize(size_t(size));
    for (uint16_t plane = 0; plane < (planar == PLANARCONFIG_SEPARATE ? spp : 1); ++plane) {
      const uint32_t strip = tiff().TIFFComputeStrip(ftif, uint32_t(end - 1), plane);
      if (tiff().TIFFReadEncodedStrip(ftif, strip, fscratch.data(), -1) < 0 || !fio->message.empty()) return false;
    }
    return true;
  }

  Tencoded fbytes;
  std::unique_ptr<TtiffIo> fio;
  TIFF* ftif;
  std::vector<uint8_t> fscratch;  // one strip, for the check of a strip read in part
  int funit = 1;
  bool fdeflated = false;
  Clock::time_point fdeadline;
};

std::unique_ptr<TimageSource> openOn(Tencoded bytes, std::unique_ptr<TtiffIo> io, std::string& error) {
  TIFF* tif = openTiffOn(*io, "r");
  if (!tif) {
    error = tiffFailure(*io, "cannot read the header");
    if (io->fd >= 0) ::close(io->fd);
    return nullptr;
  }
  char emsg[1024] = "";
  uint32_t w = 0, h = 0;
  std::string why;
  if (!tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) || w == 0 || h == 0 ||
      w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) {
    why = "TIFF: no image size";
  } else if (!tiff().TIFFRGBAImageOK(tif, emsg)) {
    why = std::string("TIFF: ") + emsg;
  } else {
    // Refused before any buffer, as the other formats refuse it: a header may claim any size.
    why = strileRefusal(tif, *io, w, h, io->length);
  }
  if (!why.empty()) {
    error = why;
    tiff().TIFFClose(tif);
    if (io->fd >= 0) ::close(io->fd);
    return nullptr;
  }
  return std::make_unique<TtiffSource>(std::move(bytes), std::move(io), tif);
}

}  // namespace

std::unique_ptr<TimageSource> openTiff(Tencoded bytes, std::string& error) {
  auto io = std::make_unique<TtiffIo>();
  io->bytes = bytes.data;
  io->length = bytes.length;
  return openOn(std::move(bytes), std::move(io), error);
}

std::unique_ptr<TimageSource> openTiffFile(int fd, std::string& error) {
  auto io = std::make_unique<TtiffIo>();
  io->fd = fd;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  io->length = end > 0 ? uint64_t(end) : 0;
  return openOn(Tencoded{}, std::move(io), error);
}

bool encodeTiff(const TpixelRows& rows, std::string& out, std::string& error) {
  TtiffIo io;
  io.out = &out;
  TIFF* tif = openTiffOn(io, "w");
  if (!tif) {
    error = tiffFailure(io, "cannot start the file");
    return false;
  }
  uint16_t spp = 3, bps = 8, photometric = PHOTOMETRIC_RGB;
  switch (rows.layout) {
    case PixelLayout::Grey8: spp = 1; photometric = PHOTOMETRIC_MINISBLACK; break;
    case PixelLayout::Mono1: spp = 1; bps = 1; photometric = PHOTOMETRIC_MINISBLACK; break;  // a set bit is white
    case PixelLayout::Rgba32: spp = 4; break;
    case PixelLayout::Rgb24:
    case PixelLayout::Bgr24: break;
  }
  tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rows.width));
  tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows.height));
  tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
  tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  tiff().TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (bps == 8) tiff().TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (spp == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, tiff().TIFFDefaultStripSize(tif, 0));
  // The library may change the row it is given while it encodes: it gets a copy.
  std::vector<uint8_t> line(rowBytesOf(rows.layout, rows.width));
  bool ok = true;
  for (int y = 0; ok && y < rows.height; ++y) {
    if (rows.layout == PixelLayout::Bgr24) rowToRgb(rows, y, line.data());
    else std::memcpy(line.data(), rows.row(y), line.size());
    ok = tiff().TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
  }
  ok = ok && tiff().TIFFFlush(tif) == 1;
  tiff().TIFFClose(tif);
  if (!ok) error = tiffFailure(io, "cannot write the rows");
  return ok;
}

}  // namespace platform::codec
