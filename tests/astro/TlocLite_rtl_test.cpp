// TlocLite's one-line labels with place names written right to left: the time stands after the
// name, on its right, as it does after a name written left to right. Judged by the drawn pixels:
// the label drawn at 08:00 and at 09:00 differs only where the time's hour is written; the line's
// ink begins well left of that and ends with the minutes right after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "astro/r_sunLite.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/imagecodec.h"
#include "tests/support/testenv.h"

namespace {
struct RtlLabels : ::testing::Test {
  void SetUp() override {
    createOs();
    createDateman();
  }
  void TearDown() override {
    locationsFile.clear();
    freeOs();
  }
};

platform::TDateTime rtlAt(int hh) {
  platform::TDateTime dt = 0, t = 0;
  platform::tryEncodeDate(2025, 1, 14, dt);
  platform::tryEncodeTime(hh, 0, 0, 0, t);
  return dt + t;
}

bool white(const Tbgr& p) { return p.red > 160 && p.green > 160 && p.blue > 160; }

TEST_F(RtlLabels, AOneLineLabelKeepsTheTimeOnTheRightOfAnyName) {
  const char* names[] = {"Jerusalem",           "ירושלים",          "الرباط",          "تهران",
                         "کراچی",               "ירושלים 2",        "(القدس)",         "ירושלים.",
                         "Tel Aviv תל אביב",    "القاهرة Cairo"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string ini = std::string("[settings]\r\n12 hour clock=no\r\n\r\n[location 1]\r\nname=") + name +
                            "\r\nlat=31.8\r\nlong=35.2\r\nwindows name=GMT Standard Time\r\nsingle line=1\r\n\r\n";
    TrawBitmap24 map[2];
    platform::TRect box[2];
    int minutes = 0;  // the width of ":00", the time's end after its hour
    for (const int k : {0, 1}) {
      TlocLite l(testenv::writeFile("rtl/labels.ini", ini));
      TrawBitmap24 scratch;
      scratch.setsize(4, 4);
      minutes = mapText().textExtent(scratch.dc(), TmapFont{"Calibri", static_cast<double>(l.px(3.5)), 0xFFFFFF}, ":00").cx;
      map[k].setsize(1200, 600);
      map[k].fillAll(Tbgr{100, 100, 100});
      l.topbm = &map[k];
      l.draw(1200, rtlAt(8 + k));
      ASSERT_EQ(l.boxes.size(), 1u);
      box[k] = l.boxes[0];
    }
    ASSERT_EQ(box[0], box[1]) << "the two times take different widths";
    const platform::TRect b = box[0];
    int timeLeft = INT32_MAX, timeRight = INT32_MIN, inkRight = INT32_MIN, inkLeft = INT32_MAX;
    for (int x = b.Left; x < b.Right; ++x)
      for (int y = b.Top; y < b.Bottom; ++y) {
        Tbgr p, q;
        map[0].getPixel(x, y, p);
        map[1].getPixel(x, y, q);
        if (!(p == q)) timeLeft = std::min(timeLeft, x), timeRight = std::max(timeRight, x);
        if (white(p)) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
      }
    ASSERT_NE(timeLeft, INT32_MAX);
    if (const char* dir = std::getenv("KESTROVA_SKY_DUMP")) {  // the label at 08:00, as PNG
      platform::TrgbImage img;
      img.width = b.Right - b.Left;
      img.height = b.Bottom - b.Top;
      img.rgb.resize(size_t(img.width) * img.height * 3);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          Tbgr p;
          map[0].getPixel(b.Left + x, b.Top + y, p);
          uint8_t* q = img.pixel(x, y);
          q[0] = p.red, q[1] = p.green, q[2] = p.blue;
        }
      std::string error, file = name;
      for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      platform::encodePngFile(std::string(dir) + "/label_" + file + ".png", img, error);
    }
    // The hour's digit is the time's second character: the line's ink begins with the name, well
    // left of it, and ends with the time's minutes, right after it.
    EXPECT_GT(timeLeft - inkLeft, (timeRight - timeLeft + 1) * 2)
        << "the time's hour at columns " << timeLeft << " - " << timeRight << " of the line's ink " << inkLeft << " - "
        << inkRight << ": the time stands before the name";
    EXPECT_LE(inkRight - timeRight, minutes + 2)
        << "the time's hour at columns " << timeLeft << " - " << timeRight << " of the line's ink " << inkLeft << " - "
        << inkRight << ": more than the minutes (" << minutes << " px) follow the time";
  }
}
}  // namespace
