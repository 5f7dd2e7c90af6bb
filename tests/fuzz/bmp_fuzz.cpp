// BMP files on any bytes through every pixel buffer that reads them.
#include <cstdint>
#include <vector>

#include "core/r_bitmapRaw.h"
#include "tests/fuzz/fuzz_env.h"

FUZZ_START_WORLD

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The memory readers take a byte vector, so the input is copied once and shared by both.
  const std::vector<uint8_t> bytes(data, data + size);
  TrawBitmap24 colour;
  if (colour.loadfromMem(bytes)) {
    Tbgr c;
    // Reads the far corner, the last pixel that the loaded width and height name.
    colour.getPixel(colour.width() - 1, colour.height() - 1, c);
  }
  TbitmapMono mono;
  if (mono.LoadFromMem(bytes)) (void)mono.isWhite(mono.width() - 1, 0);
  TrawBitmap raw;
  // This reader takes a path, so the same bytes are written to a file in the harness folder,
  // replaced on each input.
  if (raw.loadfromfile(fuzzenv::putFile("input.bmp", data, size))) {
    uint8_t r = 0, g = 0, b = 0;
    raw.getcolour24(raw.width() - 1, raw.height() - 1, r, g, b);
  }
  return 0;
}
