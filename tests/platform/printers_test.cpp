// Paper names as the print server gives them and as people know them: a media key's variants
// (source, type, "_borderless") are the size they name, and a size is shown by its common name,
// by the common name of a standard size within the server's 1.76 mm, or else by its sides.
#include "platform/printers.h"

#include <gtest/gtest.h>

namespace {

TEST(PrinterPaperNames, AKeysVariantsAreTheSizeTheyName) {
  struct Case {
    const char* media;
    const char* size;
  } cases[] = {
      {"iso_a4_210x297mm_borderless", "iso_a4_210x297mm"},
      {"iso_a4_210x297mm", "iso_a4_210x297mm"},
      {"na_letter_8.5x11in_tray-1_photographic_borderless", "na_letter_8.5x11in"},
      {"na_letter_8.5x11in__stationery", "na_letter_8.5x11in"},  // a type without a source
      {"na_number-10_4.125x9.5in_borderless", "na_number-10_4.125x9.5in"},
      {"custom_1682.04x2380.9mm_1682.04x2380.9mm_borderless", "custom_1682.04x2380.9mm_1682.04x2380.9mm"},
      {"custom_min_0.5x0.5in", "custom_min_0.5x0.5in"},
      // Not a size name: kept as it is.
      {"A4", "A4"},
      {"iso_a4", "iso_a4"},
      {"photo_borderless_large", "photo_borderless_large"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    EXPECT_EQ(platform::paperSizeName(c.media), c.size);
  }
}

TEST(PrinterPaperNames, SizesByTheNamesPeopleKnow) {
  struct Case {
    const char* media;
    double w, h;
    const char* shown;
  } cases[] = {
      {"iso_a4_210x297mm_borderless", 209.90, 297.04, "A4"},
      {"iso_a0_841x1189mm", 841, 1189, "A0"},
      {"iso_2a0_1189x1682mm", 1189, 1682, "2A0"},
      {"iso_c5_162x229mm", 162, 229, "Envelope C5"},
      {"iso_dl_110x220mm", 110, 220, "Envelope DL"},
      {"iso_sra3_320x450mm", 320, 450, "SRA3"},
      {"jis_b5_182x257mm", 182, 257, "JIS B5"},
      {"na_letter_8.5x11in", 215.9, 279.4, "Letter"},
      {"na_number-10_4.125x9.5in_borderless", 104.78, 241.3, "Envelope #10"},
      {"na_monarch_3.875x7.5in", 98.43, 190.5, "Envelope Monarch"},
      // A description's A5 of 421 x 595 points, named by the server by its sides.
      {"custom_148.52x209.9mm_148.52x209.9mm_borderless", 148.52, 209.9, "A5"},
      // Sizes no one names: their sides, in the unit of the name.
      {"custom_8x12in_8x12in", 203.2, 304.8, "8 x 12 in"},
      {"custom_1682.04x2380.9mm_1682.04x2380.9mm", 1682.04, 2380.9, "1682.04 x 2380.9 mm"},
      {"odd", 123, 187, "123 x 187 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    EXPECT_EQ(platform::paperDisplayName(c.media, c.w, c.h), c.shown);
  }
}

}  // namespace
