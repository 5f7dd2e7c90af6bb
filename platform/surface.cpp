// Pixel surfaces laid out like device-independent bitmaps, rectangles with exclusive right/bottom.
// Invariants of TSurface:
//   (1) empty: fbits == nullptr, fwidth == fheight == fbpp == fstride == 0
//   (2) otherwise stride >= rowBytes(width, bpp), and fbits addresses stride × height bytes
//   (3) Owned: fbits == fown.get(); View: fown is null
#include "platform/surface.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

// Swaps edges as needed: {5, 5, 1, 1} gives {1, 1, 5, 5}.
TRect TRect::normalized() const {
  return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
}

void TRect::intersect(TRect const& r) {
  Left = std::max(Left, r.Left);
  Top = std::max(Top, r.Top);
  Right = std::min(Right, r.Right);
  Bottom = std::min(Bottom, r.Bottom);
  // Any empty result becomes {}, so every empty intersection compares alike.
  if (isEmpty()) *this = {};
}

// Empty rectangles add nothing, so uniting with {} never stretches a rectangle to the origin.
void TRect::unite(TRect const& r) {
  if (r.isEmpty()) return;
  if (isEmpty()) { *this = r; return; }
  Left = std::min(Left, r.Left);
  Top = std::min(Top, r.Top);
  Right = std::max(Right, r.Right);
  Bottom = std::max(Bottom, r.Bottom);
}

// The numbers refer to the invariants at the head of the file. Under NDEBUG this does nothing.
void TSurface::checkInvariants() const {
#ifndef NDEBUG
  if (fbits == nullptr) {
    assert(fwidth == 0 && fheight == 0 && fbpp == 0 && fstride == 0 && "(1) an empty surface has no size");
    return;
  }
  assert(fstride >= rowBytes(fwidth, fbpp) && "(2) rows hold their pixels");
  assert((fmemory == Memory::Owned) == (fown != nullptr) && "(3) owned rows live in fown");
  assert((fmemory == Memory::View || fbits == fown.get()) && "(3) owned rows start at fown");
#endif
}

TSurface::TSurface(TSurface&& o) noexcept { *this = std::move(o); }

// Leaves `o` empty as in (1), with its palette moved out.
TSurface& TSurface::operator=(TSurface&& o) noexcept {
  if (this == &o) return *this;
  fown = std::move(o.fown);
  fbits = o.fbits;
  fwidth = o.fwidth;
  fheight = o.fheight;
  fbpp = o.fbpp;
  fstride = o.fstride;
  fmemory = o.fmemory;
  fpalette = std::move(o.fpalette);
  o.fown.reset();
  o.fbits = nullptr;
  o.fwidth = o.fheight = o.fbpp = o.fstride = 0;
  checkInvariants();
  return *this;
}

bool TSurface::validDepth(int bpp) { return bpp == 1 || bpp == 8 || bpp == 24 || bpp == 32; }

// Rows pad to whole 4-byte words as in device-independent bitmaps. Width 3 at 24 bpp: (72 + 31) /
// 32 × 4 = 12 bytes. Width 10 at 1 bpp: 4 bytes. 0 also marks a negative width, a bad depth or an
// int overflow, which callers tell apart from width 0.
int TSurface::rowBytes(int width, int bpp) {
  if (width < 0 || !validDepth(bpp)) return 0;
  int64_t bytes = ((int64_t(width) * bpp + 31) / 32) * 4;
  return bytes > std::numeric_limits<int>::max() ? 0 : int(bytes);
}

namespace {
// Default colour tables: black and white for one bit, a grey ramp for eight.
std::vector<TColor> defaultPalette(int bpp) {
  std::vector<TColor> p;
  if (bpp == 1) p = {0x000000, 0xFFFFFF};
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) p.push_back(RGB(uint8_t(i), uint8_t(i), uint8_t(i)));
  return p;
}
// Every block of allocatePixels has this just before its first byte: what freePixels gives back.
// `length` 0: `start` is a block of calloc.
struct TpixelBlock {
  void* start;
  size_t length;
};
// 2 MiB: the boundary for large blocks and the unit they are rounded to.
constexpr size_t kHugePage = size_t(2) << 20;
// Under AddressSanitizer every block is the heap's, of the size asked: a write past a row's end
// must meet its guard, not a rounded tail or a mapping of our own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExactBlocks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif
#else
constexpr bool kExactBlocks = false;
#endif
constexpr size_t kBlockHead = (sizeof(TpixelBlock) + 15) / 16 * 16;  // keeps calloc's alignment
// Surfaces above this many bytes are refused rather than risk an allocation that cannot succeed.
constexpr int64_t kMaxSurfaceBytes = int64_t(1) << 31;
}  // namespace

// Small requests, and every request under AddressSanitizer, come from calloc. Larger ones are an
// anonymous mapping whose pixels start on a 2 MiB boundary, advised for huge pages. Both ways give
// zeroed bytes, with a TpixelBlock head just before the pointer returned.
uint8_t* allocatePixels(size_t bytes) {
  // Keeps the additions below from overflowing size_t.
  if (bytes > std::numeric_limits<size_t>::max() / 2 - 2 * kHugePage) return nullptr;
  const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // Rounds up to whole 2 MiB units when that wastes at most a quarter. 1.7 MiB wastes 0.3 MiB,
  // within 0.425 MiB, so it becomes 2 MiB and takes the mapping path. 1 MiB would waste 1 MiB, so
  // it stays and goes to calloc.
  if (!kExactBlocks && whole - bytes <= bytes / 4) bytes = whole;
  if (kExactBlocks || bytes < kHugePage) {
    auto* start = static_cast<uint8_t*>(std::calloc(kBlockHead + bytes, 1));
    if (!start) return nullptr;
    new (start) TpixelBlock{start, 0};
    return start + kBlockHead;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // A page for the head before the pixels, and room enough to move them to a boundary.
  const size_t asked = page + kHugePage + bytes;
  void* m = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(m), to = from + asked;
  // The first 2 MiB boundary at least a page past the start, leaving a page for the head. The kept
  // range runs from that page to the page end after the last pixel byte; the mapped parts before
  // and after it are unmapped.
  const uintptr_t pixels = (from + page + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t keepFrom = pixels - page, keepTo = (pixels + bytes + page - 1) & ~(page - 1);
  if (keepFrom > from) munmap(m, keepFrom - from);
  if (to > keepTo) munmap(reinterpret_cast<void*>(keepTo), to - keepTo);
  // Only whole 2 MiB units of the pixels are advised; the advice may be ignored.
  madvise(reinterpret_cast<void*>(pixels), bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
  // The head records exactly the range still mapped, so freePixels can unmap all of it.
  new (reinterpret_cast<void*>(pixels - kBlockHead)) TpixelBlock{reinterpret_cast<void*>(keepFrom), keepTo - keepFrom};
  return reinterpret_cast<uint8_t*>(pixels);
}

// Only for pointers from allocatePixels: the head just before them tells free from munmap.
void freePixels(uint8_t* pixels) {
  if (!pixels) return;
  const TpixelBlock block = *reinterpret_cast<const TpixelBlock*>(pixels - kBlockHead);
  if (block.length == 0) std::free(block.start);
  else munmap(block.start, block.length);
}

// release() comes first, so any failure leaves the surface empty. For example, 1000 × 1000 at 32
// bpp gives stride 4000 and 4,000,000 bytes, under the 2^31 limit.
bool TSurface::create(int width, int height, int bpp) {
  release();
  if (width < 0 || height < 0 || !validDepth(bpp)) return false;
  int stride = rowBytes(width, bpp);
  if (width > 0 && stride == 0) return false;
  int64_t total = int64_t(stride) * height;
  // The product is taken in 64 bits, so it cannot overflow before the check.
  if (total > kMaxSurfaceBytes) return false;
  // A 0-sized surface still has an address.
  fown.reset(allocatePixels(size_t(std::max<int64_t>(total, 1))));
  if (!fown) return false;
  fbits = fown.get();
  fwidth = width;
  fheight = height;
  fbpp = bpp;
  fstride = stride;
  fmemory = Memory::Owned;
  fpalette = defaultPalette(bpp);
  checkInvariants();
  return true;
}

// Wraps memory the caller keeps owning and must keep alive while the surface uses it. Any failure
// leaves the surface empty.
bool TSurface::bind(uint8_t* bits, int width, int height, int bpp, int stride) {
  release();
  if (width < 0 || height < 0 || !validDepth(bpp)) return false;
  int need = rowBytes(width, bpp);
  if (width > 0 && need == 0) return false;
  // A stride of 0 means rows packed at rowBytes.
  if (stride == 0) stride = need;
  if (stride < need) return false;
  if (bits == nullptr) return false;
  fbits = bits;
  fwidth = width;
  fheight = height;
  fbpp = bpp;
  fstride = stride;
  fmemory = Memory::View;
  fpalette = defaultPalette(bpp);
  checkInvariants();
  return true;
}

// Back to invariant (1), marked Owned.
void TSurface::release() {
  fown.reset();
  fbits = nullptr;
  fwidth = fheight = fbpp = fstride = 0;
  fmemory = Memory::Owned;
  fpalette.clear();
  checkInvariants();
}

// Keeps at most 2 entries at 1 bpp and 256 otherwise; any further entries are dropped.
void TSurface::setPalette(std::span<TColor const> entries) {
  size_t most = fbpp == 1 ? 2 : 256;
  fpalette.assign(entries.begin(), entries.begin() + std::min(entries.size(), most));
}

// Squared RGB distance, with the first entry kept on a tie and the search stopping at an exact
// match. An empty palette gives 0.
int TSurface::nearestIndex(TColor c) const {
  int best = 0;
  int bestD = std::numeric_limits<int>::max();
  for (size_t i = 0; i < fpalette.size(); ++i) {
    TColor p = fpalette[i];
    int dr = int(GetRValue(p)) - GetRValue(c);
    int dg = int(GetGValue(p)) - GetGValue(c);
    int db = int(GetBValue(p)) - GetBValue(c);
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

TColor TSurface::pixel(int x, int y) const {
  if (empty() || x < 0 || y < 0 || x >= fwidth || y >= fheight) return CLR_INVALID;
  uint8_t const* r = row(y);
  switch (fbpp) {
    case 1: {
      // The most significant bit is the leftmost pixel: x = 10 reads byte 1, bit 5.
      int i = (r[x >> 3] >> (7 - (x & 7))) & 1;
      return size_t(i) < fpalette.size() ? fpalette[size_t(i)] : (i ? 0xFFFFFF : 0);
    }
    case 8: {
      int i = r[x];
      return size_t(i) < fpalette.size() ? fpalette[size_t(i)] : RGB(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    // Bytes are stored blue, green, red. A 32-bit pixel's fourth byte is ignored here and written
    // as 0 by setPixel.
    case 24: return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: return RGB(r[4 * x + 2], r[4 * x + 1], r[4 * x]);
  }
}

void TSurface::setPixel(int x, int y, TColor c) {
  if (empty() || x < 0 || y < 0 || x >= fwidth || y >= fheight) return;
  uint8_t* r = row(y);
  switch (fbpp) {
    case 1: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      // Any nonzero index sets the bit. With the default black and white, grey 0x808080 lies
      // 3×127² = 48387 from white and 3×128² = 49152 from black, so the bit is set.
      if (nearestIndex(c)) r[x >> 3] |= bit; else r[x >> 3] &= uint8_t(~bit);
      break;
    }
    case 8: r[x] = uint8_t(nearestIndex(c)); break;
    case 24:
      r[3 * x] = GetBValue(c);
      r[3 * x + 1] = GetGValue(c);
      r[3 * x + 2] = GetRValue(c);
      break;
    default:
      r[4 * x] = GetBValue(c);
      r[4 * x + 1] = GetGValue(c);
      r[4 * x + 2] = GetRValue(c);
      r[4 * x + 3] = 0;
      break;
  }
}

// The raw 32 bits in memory order, blue byte lowest. Debug builds assert on other depths, and
// release builds then return 0, as they do outside the surface.
uint32_t TSurface::pixel32(int x, int y) const {
  assert(fbpp == 32 && "pixel32 reads 32-bit surfaces only");
  if (empty() || fbpp != 32 || x < 0 || y < 0 || x >= fwidth || y >= fheight) return 0;
  uint32_t v;
  std::memcpy(&v, row(y) + 4 * x, 4);
  return v;
}

// Fills stride × height bytes, row padding included. At 1 and 8 bpp `b` is a pattern of palette
// indices.
void TSurface::fillBytes(uint8_t b) {
  if (!empty()) std::memset(fbits, b, size_t(fstride) * size_t(fheight));
}

}  // namespace platform
