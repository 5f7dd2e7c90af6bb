// Extracts of deflated TIFFs whose one strip holds more pixels than an extract may.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/imagecodec.h"
namespace {

// A one-strip deflated TIFF of one bit a pixel, all black: width x height pixels, the strip's
// stream made of zeros in pieces so that the test holds little memory.
std::vector<uint8_t> oneStripDeflatedTiff(uint32_t width, uint32_t height) {
  std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint16_t v) { t.push_back(uint8_t(v)); t.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(uint16_t(v)); put16(uint16_t(v >> 16)); };
  constexpr uint32_t kData = 8 + 2 + 9 * 12 + 4;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> stream, zeros(1 << 20, 0), piece(1 << 16);
  uint64_t left = uint64_t((width + 7) / 8) * height;
  int state = Z_OK;
  while (state != Z_STREAM_END) {
    if (z.avail_in == 0 && left > 0) {
      const uInt n = uInt(std::min<uint64_t>(left, zeros.size()));
      z.next_in = zeros.data();
      z.avail_in = n;
      left -= n;
    }
    z.next_out = piece.data();
    z.avail_out = uInt(piece.size());
    state = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    stream.insert(stream.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
  }
  deflateEnd(&z);
  const struct { uint16_t tag, type; uint32_t value; } entries[] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 1}, {259, 3, 8}, {262, 3, 1},
      {273, 4, kData}, {277, 3, 1}, {278, 4, height}, {279, 4, uint32_t(stream.size())}};
  put16(9);
  for (const auto& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    put32(e.value);
  }
  put32(0);
  t.insert(t.end(), stream.begin(), stream.end());
  return t;
}

}  // namespace

// A small extract of a tall one-strip deflated image is read however large the strip: the pixel
// limit weighs the extract asked for, not the strip it lies in.
TEST(imagecodecTallStrip, SmallExtractOfAOneStripDeflatedImageBeyondTheLimitIsRead) {
  const uint32_t w = 20000, h = 13422;  // 268,440,000 pixels: just past 256 megapixels
  std::string err;
  auto source = platform::openImage(oneStripDeflatedTiff(w, h), err);
  ASSERT_TRUE(source) << err;
  std::vector<uint8_t> grey(64 * 64, 0x77);
  ASSERT_TRUE(source->extract(100, 200, 64, 64, platform::PixelLayout::Grey8, grey.data(), 64, err)) << err;
  EXPECT_EQ(std::count(grey.begin(), grey.end(), 0), 64 * 64);
}
