// The latitude and longitude entry: degrees, minutes and seconds of an angle, the hemisphere, the
// edits' ranges, values that are no angle, and Cancel putting back what the dialog opened with.
#include "ui/r_pickLatLong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Tyo.h"
#include "core/r_base.h"
#include "platform/windows.h"
#include "tests/support/headless_os.h"
#include "tests/ui/modal_support.h"
#include "ui/r_modal.h"

namespace {
using namespace platform;

class LatLongTest : public testenv::HeadlessOsTest {
 protected:
  void SetUp() override {
    HeadlessOsTest::SetUp();
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 500, 400);
    form->Show();
    p = std::make_unique<TPickLatLong>(form.get());
    p->SetBounds(10, 10, 200, os->gp(18));
    p->onChange = [this](TPickLatLong*) { ++changes; };
  }
  void TearDown() override {
    p.reset();
    form.reset();
    HeadlessOsTest::TearDown();
  }
  void typeInto(Tedit& e, const std::string& t) {
    e.selectAll();
    e.insertText(t);
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TPickLatLong> p;
  int changes = 0;
};

TEST_F(LatLongTest, AnglesSplitIntoDegreesMinutesAndSeconds) {
  p->setangle(51.5);
  EXPECT_EQ(p->degrees(), 51);
  EXPECT_EQ(p->minutes(), 30);
  EXPECT_DOUBLE_EQ(p->decMinutes(), 30.0);
  EXPECT_DOUBLE_EQ(p->seconds(), 0.0);
  EXPECT_EQ(p->minedit->text(), "30.00000");
  EXPECT_EQ(p->secEdit->text(), "0.000");
  p->setNorthSouth(false);
  p->setangle(-0.116667);
  EXPECT_EQ(p->degrees(), 0);
  EXPECT_EQ(p->minutes(), 7);
  EXPECT_TRUE(p->minusBox->checked());
  EXPECT_NE(p->angleText().find("West"), std::string::npos) << p->angleText();
  EXPECT_EQ(changes, 0);  // code fires nothing
  struct Case {
    const char* id;
    double in;
    bool positive;
  };
  const Case bad[] = {{"NaN", std::numeric_limits<double>::quiet_NaN(), true},
                      {"+1e300", 1e300, true},
                      {"-1e300", -1e300, false},
                      {"-0", -0.0, true},
                      {"infinity", std::numeric_limits<double>::infinity(), true}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.id);
    p->setangle(c.in);
    EXPECT_EQ(p->angle(), 0.0);
    EXPECT_EQ(p->degrees(), 0);
    EXPECT_EQ(p->positive(), c.positive);
    EXPECT_EQ(p->degEdit->text(), "0.000000");
  }
}

TEST_F(LatLongTest, EditsAcceptOnlyTheirRanges) {
  p->setangle(10);
  typeInto(*p->degEdit, "95");
  p->doClick(p->degEdit.get());  // the delayed change arriving
  EXPECT_EQ(p->angle(), 10);
  EXPECT_EQ(changes, 0);
  p->setNorthSouth(false);
  p->doClick(p->degEdit.get());
  EXPECT_EQ(p->angle(), 95);
  EXPECT_EQ(changes, 1);
  typeInto(*p->minedit, "60");
  EXPECT_FALSE(p->minedit->valid());
  EXPECT_EQ(p->angle(), 95);
  typeInto(*p->minedit, "59.99");
  EXPECT_TRUE(p->minedit->valid());
  EXPECT_NEAR(p->angle(), 95 + 59.99 / 60, 1e-9);
  typeInto(*p->secEdit, "30");
  EXPECT_NEAR(p->angle(), 95 + 59.0 / 60 + 30.0 / 3600, 1e-9);
  p->minusBox->click();
  // Past the degrees field's pause too: its typing is reported once more, with the new sign.
  const uint32_t end = desktop().now() + 600;
  while (static_cast<int32_t>(end - desktop().now()) > 0)
    if (!desktop().processOne()) desktop().idle(end - desktop().now());
  EXPECT_LT(p->angle(), 0);
}

TEST_F(LatLongTest, CancelPutsBackTheAngleAndTheEditsWithOneChange) {
  p->setangle(20);
  p->setangle(51.5);
  testenv::inModal([&] {
    ASSERT_NE(p->dlg, nullptr);
    EXPECT_EQ(p->Parent(), p->dlg);
    typeInto(*p->minedit, "15");
    EXPECT_NEAR(p->angle(), 51.25, 1e-9);
    typeInto(*p->degEdit, "12");  // waits for the typing to pause before it counts
    changes = 0;
    testenv::click(*p->dlg, *p->dlg->cancelBut);
  });
  int results = 0;
  p->onResult = [&](TPickLatLong*) { ++results; };
  p->doClick(p.get());
  // Well past the degrees' pause: the change that was waiting never comes.
  const uint32_t end = desktop().now() + 2000;
  while (static_cast<int32_t>(end - desktop().now()) > 0)
    if (!desktop().processOne()) desktop().idle(end - desktop().now());
  EXPECT_DOUBLE_EQ(p->angle(), 51.5);
  EXPECT_EQ(p->minedit->text(), "30.00000");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(results, 1);
  EXPECT_EQ(p->Parent(), form.get());
  EXPECT_EQ(p->Height(), os->gp(18));
  EXPECT_EQ(p->Left(), 10);
  EXPECT_EQ(p->Top(), 10);
}

// Its page laying it out anew while the dialog is open (the screen changed): the field stays in
// the dialog as it was, what is selected and typed there untouched and the keys on it, and once
// the dialog closes it stands where that layout put it.
TEST_F(LatLongTest, APageLayoutWhileTheDialogIsOpenLeavesTheFieldInItAndPlacesItsReturn) {
  p->setbounds(10, 10, 200, os->gp(20));
  p->setangle(51.5);
  TRect inDialog, after;
  std::string degrees;
  int selected = 0;
  bool keys = false;
  testenv::inModal([&] {
    ASSERT_NE(p->dlg, nullptr);
    inDialog = p->BoundsRect();
    p->setbounds(40, 60, 300, os->gp(20));
    desktop().processMessages();
    selected = p->degEdit->selLength();
    p->degEdit->insertText("4");  // typed over the selection, its pause not yet come
    p->setbounds(30, 60, 320, os->gp(20));
    desktop().processMessages();
    after = p->BoundsRect();
    degrees = p->degEdit->text();
    keys = desktop().focus() == p->degEdit->Handle();
    p->dlg->cancel();
  });
  p->doClick(p.get());
  EXPECT_EQ(after, inDialog) << "the field left its dialog";
  EXPECT_EQ(selected, 9) << "the degrees' selection went";
  EXPECT_EQ(degrees, "4") << "what was typed was written over";
  EXPECT_TRUE(keys) << "the degrees lost the keys";
  EXPECT_EQ(p->bounds(), Bounds(30, 60, 320, os->gp(20)));
  EXPECT_EQ(p->Parent(), form.get());
  EXPECT_EQ(p->BoundsRect(), Bounds(30, 60, 320, os->gp(18)));
}

// OK (or Enter) with an edit out of its range keeps the dialog open and says the range, for the
// degrees of either kind of angle, the minutes and the seconds; a value within it then closes it.
TEST_F(LatLongTest, OkWithAValueOutOfRangeSaysTheRangeAndStaysOpen) {
  std::vector<std::string> said;
  yoRecorder = [&](Tyo& y) {
    said.push_back(y.caption());
    return 1;
  };
  struct Case {
    const char* id;
    bool latitude;
    int edit;  // degrees, minutes, seconds
    const char* typed;
    const char* range;
  };
  const Case cases[] = {
      {"latitude of 123", true, 0, "123", "0 to 90 degrees"},
      {"longitude of 190", false, 0, "190", "0 to 180 degrees"},
      {"75 minutes", true, 1, "75", "Minutes go from 0 up to 60"},
      {"60 seconds", true, 2, "60", "Seconds go from 0 up to 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    said.clear();
    p->setNorthSouth(c.latitude);
    p->setangle(c.latitude ? 51.5 : -0.5);
    Tedit& e = c.edit == 0 ? *p->degEdit : c.edit == 1 ? *p->minedit : *p->secEdit;
    bool stayed = false, marked = false;
    testenv::inModal([&] {
      typeInto(e, c.typed);
      p->dlg->ok();
      stayed = p->dlg && p->dlg->ModalResult == 0;
      marked = !e.valid();
      typeInto(e, "12");
      p->doClick(&e);  // the degrees' pause passing
      p->dlg->ok();
    });
    p->doClick(p.get());
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(marked);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(c.range), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(std::string("\"") + c.typed + "\""), std::string::npos) << said[0];
    EXPECT_EQ(p->dlg, nullptr);
    EXPECT_TRUE(e.valid());
    // The degrees' typing still waiting for its pause arrives, as it would for the user.
    const uint32_t end = desktop().now() + 600;
    while (static_cast<int32_t>(end - desktop().now()) > 0)
      if (!desktop().processOne()) desktop().idle(end - desktop().now());
    EXPECT_EQ(said.size(), 1u);
  }
  yoRecorder = nullptr;
}

// The places of the default locations file read as they were given, without the rounding of
// their last decimal showing (London's longitude read 0° 07' 0.001" West): in the text, and in the
// dialog's minutes and seconds where that rounding is all their last decimal holds (7.00002 and
// 0.001 for London; Paris's 23.760 are its seconds); also an angle that went through radians and
// back (the Shadows page's observer) and one too small for plain decimals. A value worked out from
// typed seconds keeps the seconds as typed.
TEST_F(LatLongTest, AngleTextsShowThePrecisionGivenWithoutRoundingNoise) {
  const double viaRadians = -0.116667 * (M_PI / 180) * (180 / M_PI);
  ASSERT_NE(viaRadians, -0.116667) << "the round trip no longer shows the fault";
  const struct {
    const char* id;
    bool latitude;
    double angle;
    const char* text;
    const char* minutes;  // the dialog's edits
    const char* seconds;
  } cases[] = {
      {"London lat", true, 51.5, "51\u00B0 30' 0.0\" North", "30.00000", "0.000"},
      {"London long", false, -0.116667, "0\u00B0 07' 0.0\" West", "7.00000", "0.000"},
      {"London long through radians", false, viaRadians, "0\u00B0 07' 0.0\" West", "7.00000", "0.000"},
      {"Paris lat", true, 48.8566, "48\u00B0 51' 23.8\" North", "51.39600", "23.760"},
      {"New York long", false, -74.006, "74\u00B0 00' 21.6\" West", "0.36000", "21.600"},
      {"Sao Paulo lat", true, -23.5505, "23\u00B0 33' 1.8\" South", "33.03000", "1.800"},
      {"Sao Paulo long", false, -46.6333, "46\u00B0 37' 59.9\" West", "37.99800", "59.880"},
      {"Sydney long", false, 151.2093, "151\u00B0 12' 33.5\" East", "12.55800", "33.480"},
      {"eight decimals", true, 48.85837222, "48\u00B0 51' 30.14\" North", "51.50233", "30.140"},
      {"typed seconds", true, 48 + 51 / 60.0 + 12.345 / 3600, "48\u00B0 51' 12.345\" North", "51.20575", "12.345"},
      {"typed tenths", true, 48 + 51 / 60.0 + 12.5 / 3600, "48\u00B0 51' 12.5\" North", "51.20833", "12.500"},
      {"a small angle", false, 0.0005, "0\u00B0 00' 1.8\" East", "0.03000", "1.800"},
      {"the date line", false, -180, "180\u00B0 00' 0.0\" West", "0.00000", "0.000"},
      {"the pole", true, 90, "90\u00B0 00' 0.0\" North", "0.00000", "0.000"},
      {"just below a whole degree", true, 10.99999, "10\u00B0 59' 59.96\" North", "59.99940", "59.960"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    p->setNorthSouth(c.latitude);
    p->setangle(c.angle);
    EXPECT_EQ(p->angleText(), c.text);
    EXPECT_EQ(p->minedit->text(), c.minutes);
    EXPECT_EQ(p->secEdit->text(), c.seconds);
  }
  // Decimals asked for by the page still rule.
  p->decplaces = 3;
  p->setNorthSouth(false);
  p->setangle(-0.116667);
  EXPECT_EQ(p->angleText(), "0\u00B0 07' 0.001\" West");
}

// Seconds or minutes typed just below 60 stay below it: rounded up by the angle's whole
// milliseconds of arc, they moved the minute or the degree beside them on (the dialog read
// 0° 08' [59.9999] seconds for 0° 08' 0"), and the next seconds typed counted from that minute.
TEST_F(LatLongTest, TypingJustBelowSixtyNeverMovesTheMinuteOrDegreeOn) {
  p->setNorthSouth(false);
  p->setangle(-0.116667);
  typeInto(*p->secEdit, "59.9999");
  EXPECT_EQ(p->minutes(), 7);
  EXPECT_EQ(p->secEdit->text(), "59.9999");
  EXPECT_EQ(p->angleText(), "0\u00B0 07' 59.999\" West");
  typeInto(*p->secEdit, "59.99");
  EXPECT_NEAR(p->angle(), -(7 / 60.0 + 59.99 / 3600), 1e-9);
  p->setNorthSouth(true);
  p->setangle(51.5);
  typeInto(*p->minedit, "59.9999999");
  EXPECT_EQ(p->degrees(), 51);
  EXPECT_EQ(p->minutes(), 59);
  EXPECT_EQ(p->minedit->text(), "59.9999999");
  EXPECT_LT(p->angle(), 52);
}

}  // namespace
