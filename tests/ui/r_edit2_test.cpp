// The multi-line field on the headless desktop: typing over lines, keys and selection, the
// clipboard, the line queries and scrolling, bad input kept as text, and a right-to-left line's
// caret and selection against an outside shaper's cursor positions.
#include "ui/r_edit2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/windows.h"
#include "tests/support/headless_os.h"
#include "tests/support/reference_text.h"
#include "ui/r_controlSet.h"

namespace {
using namespace platform;

class MemoTest : public testenv::HeadlessOsTest {
 protected:
  void SetUp() override {
    HeadlessOsTest::SetUp();
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 400, 300);
    form->Show();
    memo = std::make_unique<Tmemo>(form.get());
    memo->SetBounds(10, 10, 200, 10 * memo->lineHeight());
    desktop().setFocus(memo->Handle());
    memo->onChange = [this](Tmemo*) { ++changes; };
  }
  void TearDown() override {
    memo.reset();
    form.reset();
    HeadlessOsTest::TearDown();
  }
  void send(TInputEvent::Kind k, int key = 0, const std::string& text = "") {
    TInputEvent e;
    e.kind = k;
    e.form = form->Handle();
    e.key = key;
    e.text = text;
    hb->inject(e);
    desktop().processMessages();
  }
  void type(const std::string& t) { send(TInputEvent::Text, 0, t); }
  void key(int vk, std::initializer_list<int> mods = {}) {
    for (int m : mods) send(TInputEvent::KeyDown, m);
    send(TInputEvent::KeyDown, vk);
    send(TInputEvent::KeyUp, vk);
    for (int m : mods) send(TInputEvent::KeyUp, m);
  }
  void runFor(uint32_t ms) {
    const uint32_t end = desktop().now() + ms;
    while (static_cast<int32_t>(end - desktop().now()) > 0)
      if (!desktop().processOne()) desktop().idle(end - desktop().now());
    desktop().processMessages();
  }
  // The memo's pixels in its own coordinates, row by row.
  std::vector<TColor> shot() {
    desktop().invalidate(form->Handle());
    desktop().update(form->Handle());
    const TSurface* s = hb->screen(form->Handle());
    std::vector<TColor> px;
    for (int y = 0; y < memo->Height(); ++y)
      for (int x = 0; x < memo->Width(); ++x) px.push_back(s->pixel(memo->Left() + x, memo->Top() + y));
    return px;
  }
  // The columns (memo coordinates) where the caret shows: what changes when it blinks off.
  std::vector<int> caretColumns() {
    EXPECT_TRUE(memo->caretShown());
    const std::vector<TColor> on = shot();
    runFor(600);
    EXPECT_FALSE(memo->caretShown());
    const std::vector<TColor> off = shot();
    std::vector<int> cols;
    for (int x = 0; x < memo->Width(); ++x)
      for (int y = 0; y < memo->Height(); ++y)
        if (on[static_cast<size_t>(y * memo->Width() + x)] != off[static_cast<size_t>(y * memo->Width() + x)]) {
          cols.push_back(x);
          break;
        }
    return cols;
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<Tmemo> memo;
  int changes = 0;
};

TEST_F(MemoTest, TypingEnterAndEditingKeysWorkAcrossLines) {
  type("ab");
  key(VK_RETURN);
  type("c\xC3\xBC");  // "cü"
  EXPECT_EQ(memo->text(), "ab\nc\xC3\xBC");
  EXPECT_EQ(memo->lineCount(), 2);
  EXPECT_EQ(memo->CaretPos(), (TPoint{2, 1}));
  key(VK_HOME);
  key(VK_BACK);  // joins the lines
  EXPECT_EQ(memo->text(), "abc\xC3\xBC");
  key(VK_END);
  key(VK_LEFT, {VK_SHIFT});
  key(VK_LEFT, {VK_SHIFT});
  EXPECT_EQ(memo->selText(), "c\xC3\xBC");
  key('X', {VK_CONTROL});
  EXPECT_EQ(hb->clipboardText(), "c\xC3\xBC");
  key(VK_HOME);
  key('V', {VK_CONTROL});
  EXPECT_EQ(memo->text(), "c\xC3\xBC" "ab");
  EXPECT_GT(changes, 0);
  const int before = changes;
  memo->setText("from\ncode");
  EXPECT_EQ(changes, before);  // code fires nothing
  memo->setBarText("one|two|three");
  EXPECT_EQ(memo->lineCount(), 3);
  EXPECT_EQ(memo->barText(), "one|two|three");
  // Up and Down keep the column as near as the line allows; Delete at a line end joins.
  memo->setCaretPos({3, 2});
  key(VK_UP);
  EXPECT_EQ(memo->CaretPos(), (TPoint{3, 1}));
  key(VK_DELETE);
  EXPECT_EQ(memo->text(), "one\ntwothree");
  memo->setReadOnly(true);
  type("x");
  key(VK_BACK);
  EXPECT_EQ(memo->text(), "one\ntwothree");
}

// Ctrl with the arrows moves by words across lines (a line's end and the next line's start are a
// step apart); Ctrl+Backspace takes the word before the caret, and at a line's start the line feed.
TEST_F(MemoTest, CtrlArrowsAndCtrlBackspaceWorkByWordsAcrossLines) {
  memo->setText("one two\nthree, four");
  memo->setCaretPos({0, 0});
  std::vector<TPoint> stops;
  for (int i = 0; i < 5; ++i) {
    key(VK_RIGHT, {VK_CONTROL});
    stops.push_back(memo->CaretPos());
  }
  EXPECT_EQ(stops, (std::vector<TPoint>{{4, 0}, {7, 0}, {0, 1}, {7, 1}, {11, 1}}));
  key(VK_LEFT, {VK_CONTROL});
  EXPECT_EQ(memo->CaretPos(), (TPoint{7, 1}));
  memo->setCaretPos({0, 1});
  key(VK_LEFT, {VK_CONTROL});
  EXPECT_EQ(memo->CaretPos(), (TPoint{4, 0}));
  memo->setCaretPos({5, 1});
  key(VK_BACK, {VK_CONTROL});
  EXPECT_EQ(memo->text(), "one two\n, four");
  key(VK_BACK, {VK_CONTROL});
  EXPECT_EQ(memo->text(), "one two, four");
}

TEST_F(MemoTest, LineQueriesFollowScrolling) {
  std::string t;
  for (int i = 0; i < 50; ++i) t += "line " + std::to_string(i) + "\n";
  memo->setVerticalScroll(true);
  memo->setText(t);
  const int lh = memo->lineHeight();
  EXPECT_EQ(memo->lineCount(), 51);
  EXPECT_EQ(memo->VisibleLines(), 10);
  EXPECT_EQ(memo->TopLine(), 0);
  EXPECT_EQ(memo->LastLine(), 9);
  EXPECT_EQ(memo->NaturalHeight(), 52 * lh + 6);
  memo->setCaretPos({0, 30});  // the caret is scrolled into view
  EXPECT_EQ(memo->TopLine(), 21);
  EXPECT_EQ(memo->lineRect(25), Rect(0, 4 * lh, 200, 5 * lh));
  EXPECT_EQ(memo->vertBar()->Position(), 21);
  memo->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(memo->TopLine(), 18);
  memo->vertBar()->wheel(-240);  // the bar moves the text
  EXPECT_EQ(memo->TopLine(), 24);
  memo->ScrollToTop();
  EXPECT_EQ(memo->TopLine(), 0);
  memo->setTopLine(1000);
  EXPECT_EQ(memo->TopLine(), memo->maxTopLine());
  EXPECT_EQ(memo->LastLine(), 50);
  // A click picks the line under it.
  memo->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2 * lh + 1));
  memo->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 2 * lh + 1));
  EXPECT_EQ(memo->CaretPos().Y, memo->TopLine() + 2);
}

// A right-to-left line with marks and a ligature between Latin lines: the caret stands, steps and
// lands on a click where the outside shaper puts its cursor positions (never between a letter and
// its marks, inside the lam-alef at half its width), walks the line leftwards from its start on
// the right, goes on to the next line past the line's left end, and a selected letter is
// highlighted where it is drawn. Delete takes a letter with its marks.
TEST_F(MemoTest, RightToLeftLineCaretFollowsTheShapedClusters) {
  if (!reftext::present()) GTEST_SKIP() << reftext::missing();
  const std::string arabic = "لَا مُحَمَّد";  // lam, fatha, alef, blank, meem, damma, hah, ...
  memo->SetBounds(10, 10, 380, 200);
  memo->setFontsize(18);  // 24 pixels
  memo->setText("Cairo\n" + arabic + "\nend");
  desktop().setFocus(memo->Handle());
  const std::vector<reftext::Caret> ref =
      reftext::carets(reftext::layout(resolvedFamily(controlset::programFace()), 24, arabic));
  const int n = static_cast<int>(ref.size());
  ASSERT_EQ(n, 12);
  const int y = memo->lineRect(1).Top + memo->lineHeight() / 2;
  constexpr int kInset = 3;

  // From the line's start (its right end) leftwards: each cursor position in turn, then the next
  // line.
  memo->setCaretPos({0, 1});
  std::vector<int> stops;
  for (int i = 1; i < n; ++i)
    if (ref[static_cast<size_t>(i)].stop) stops.push_back(i);
  stops.push_back(n);
  for (int want : stops) {
    SCOPED_TRACE(want);
    key(VK_LEFT);
    ASSERT_EQ(memo->CaretPos(), (TPoint{want, 1}));
    if (want == n) continue;
    const std::vector<int> cols = caretColumns();
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_NEAR(cols[0] - kInset, ref[static_cast<size_t>(want)].x, 2.0);
    // A click there puts the caret there.
    memo->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kInset + static_cast<int>(ref[static_cast<size_t>(want)].x), y));
    memo->Perform(WM_LBUTTONUP, 0, MAKELPARAM(kInset + static_cast<int>(ref[static_cast<size_t>(want)].x), y));
    EXPECT_EQ(memo->CaretPos(), (TPoint{want, 1}));
  }
  key(VK_LEFT);
  EXPECT_EQ(memo->CaretPos(), (TPoint{0, 2})) << "past the left end: the next line";
  key(VK_LEFT);
  EXPECT_EQ(memo->CaretPos(), (TPoint{n, 1})) << "left of a left-to-right line: back to the line before's end";

  // The lam with its fatha is highlighted from the middle of the ligature to its right edge.
  memo->setSel(6, 2);  // after "Cairo" and its line break: line 1, columns 0 to 2
  const std::vector<TColor> px = shot();
  int lowest = 1 << 30, highest = -1;
  for (int x = 0; x < memo->Width(); ++x)
    if (px[static_cast<size_t>(y * memo->Width() + x)] == TColor(0xD77800)) {
      lowest = std::min(lowest, x);
      highest = std::max(highest, x);
    }
  ASSERT_GE(highest, 0) << "no highlight";
  EXPECT_NEAR(lowest - kInset, ref[2].x, 2.0);
  EXPECT_NEAR(highest + 1 - kInset, ref[0].x, 2.0);

  memo->setCaretPos({8, 1});  // before the second meem, which carries a fatha and a shadda
  key(VK_DELETE);
  EXPECT_EQ(memo->line(1), "لَا مُحَد");
  key(VK_BACK);  // one mark at a time backwards, as a desktop does in Arabic
  EXPECT_EQ(memo->line(1), "لَا مُحد");
}

// A double click selects the word under the pointer on its own line: in a right-to-left line the
// leftmost word is the line's last, with its marks.
TEST_F(MemoTest, DoubleClickSelectsTheWordUnderThePointer) {
  const std::string last = "\u0631\u064E\u0633\u064F\u0648\u0644";
  memo->setText("Cairo 2024\n\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F " + last + "\nend");
  auto doubleClick = [&](int x, int y) {
    for (uint32_t m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP})
      memo->Perform(m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  };
  const int mid = memo->lineHeight() / 2;
  doubleClick(5, mid);
  EXPECT_EQ(memo->selText(), "Cairo");
  doubleClick(5, memo->lineHeight() + mid);
  EXPECT_EQ(memo->selText(), last);
  EXPECT_EQ(memo->CaretPos(), (TPoint{15, 1}));
}

TEST_F(MemoTest, BadInputIsKeptAsTextWithoutACrash) {
  hb->setClipboardText(std::string("a\r\nb\rc\x01\tz") + "\xFF\xC3" + "d\xE2\x82");
  int pastes = 0;
  memo->onPostPaste = [&](Tmemo*) { ++pastes; };
  memo->pasteFromClipboard();
  EXPECT_EQ(memo->text(), "a\nb\nc  z\xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(pastes, 1);
  const std::string mega(1 << 20, 'x');
  memo->setHorizontalScroll(true);
  memo->setText(mega + "\nshort");
  memo->setCaretPos({1 << 20, 0});
  memo->Repaint();
  key(VK_BACK);
  EXPECT_EQ(memo->line(0).size(), mega.size() - 1);
  EXPECT_GT(memo->horzBar()->Position(), 0);
  key(VK_HOME);
  EXPECT_EQ(memo->horzBar()->Position(), 0);
  memo->Repaint();
}

}  // namespace
