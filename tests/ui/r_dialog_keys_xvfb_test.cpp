// Dialogs opened from the keyboard and typed into at once, and the place a focused tree shows
// for the keys, under real keys (xdotool on our own Xvfb), bare and under a window manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "platform/x11.h"
#include "tests/support/xvfb.h"
#include "tests/ui/pick_support.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_edit.h"
#include "ui/r_modal.h"
#include "ui/r_pick.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_treeView.h"

namespace {
using namespace platform;
using testenv::pollUntil;

using DialogKeysOnXvfb = testenv::OnBothDesktops;

// Space on a control that opens a dialog (the angle field, a button asking for a file name):
// the dialog's field opens with its text whole and selected, the blank typed by the Space goes
// nowhere, and what is typed next replaces the text.
TEST_P(DialogKeysOnXvfb, SpaceOpensADialogWithoutTypingIntoIt) {
  testenv::TstoreHere store;
  TForm form;
  form.SetBounds(40, 40, 600, 450);
  Tedit field(&form);
  field.SetBounds(20, 20, 150, 24);
  TPickLatLong angle(&form);
  angle.SetBounds(20, 60, 200, os->gp(18));
  angle.setangle(51.5);
  Tbutton exportBut(&form);
  exportBut.setCaption("Export");
  exportBut.SetBounds(20, 100, 80, 22);
  std::string picked;
  Tpick* asking = nullptr;
  exportBut.onClick = [&](TQYbutton*) {
    Tpick picker(&form);
    asking = &picker;
    picker.setFname(testenv::tempDir() + "diagram.bmp");
    if (picker.Save(&exportBut, "diagrams", TfileTypes{file_bmp})) picked = picker.getFname();
    asking = nullptr;
  };
  ASSERT_TRUE(showFocused(form));
  struct Case {
    TWinControl* opener;
    std::function<Tedit*()> edit;  // the dialog's field once it takes the keys, else nullptr
    std::function<void()> cancel;
  };
  const std::vector<Case> cases{
      {&angle, [&]() -> Tedit* { return angle.dlg && angle.dlg->modal() ? angle.degEdit.get() : nullptr; },
       [&] {
         if (angle.dlg) angle.dlg->cancel();
       }},
      {&exportBut, [&]() -> Tedit* { return asking && asking->ready() ? asking->saveedit.get() : nullptr; },
       [&] {
         if (asking && asking->dlg) asking->dlg->cancel();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener->frameworkClass());
    desktop().setFocus(c.opener->Handle());
    std::string text, selected;
    testenv::when([&] { return c.edit() && desktop().focus() == c.edit()->Handle(); }, [&] {
      // Long enough for a blank on its way to arrive.
      const uint32_t from = desktop().now();
      testenv::when([&, from] { return desktop().now() - from > 500; }, [&] {
        text = c.edit()->text();
        selected = c.edit()->selText();
        type("12");
        keys("Return");
      });
    });
    const uintptr_t watchdog = desktop().setTimer(30000, c.cancel);
    keys("space");
    ASSERT_TRUE(pollUntil(30000, [&] { return !text.empty() && !c.edit(); })) << "the dialog did not open";
    desktop().killTimer(0, watchdog);
    EXPECT_FALSE(text.empty() || text.front() == ' ') << "'" << text << "'";
    EXPECT_EQ(selected, text);
  }
  EXPECT_DOUBLE_EQ(angle.angle(), 12.0);
  EXPECT_EQ(picked, testenv::tempDir() + "12.bmp");
}

// A tree that takes the keys shows it, as the lists do: a dotted frame on the selected row, or
// with nothing selected on the top row in view, where Down starts.
TEST_P(DialogKeysOnXvfb, AFocusedTreeMarksTheRowTheKeysStartFrom) {
  TForm form;
  form.SetBounds(40, 40, 600, 400);
  Tedit field(&form);
  field.SetBounds(320, 10, 150, 24);
  TtreeView tree(&form);
  tree.SetBounds(10, 10, 300, 200);
  for (int i = 0; i < 60; ++i) {
    TtreeNode* country = tree.add(nullptr, "country " + std::to_string(i), i);
    tree.add(country, "place " + std::to_string(i), 100 + i);
  }
  ASSERT_TRUE(showFocused(form));
  // Dotted grey pixels on the frame of the top row in view.
  auto marked = [&] {
    const TRect r = tree.nodeRect(tree.rowNode(tree.topRow()));
    const TPoint o = tree.ClientToScreen(TPoint{0, 0});
    const testenv::Shot shot = testenv::grabScreen(display(), "tree.xwd");
    if (shot.width == 0) return -1;
    int dots = 0;
    for (int x = r.Left; x < r.Right; ++x)
      for (int y : {r.Top, r.Bottom - 1}) dots += shot.at(o.X + x, o.Y + y) == 0x808080;
    return dots;
  };
  desktop().setFocus(field.Handle());
  ASSERT_TRUE(pollUntil(3000, [&] { return marked() == 0; })) << marked();
  wheelAt(middle(tree), -3);
  ASSERT_TRUE(pollUntil(5000, [&] { return tree.topRow() > 0; }));
  const int top = tree.topRow();
  keys("Tab");
  ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() == tree.Handle(); }));
  EXPECT_TRUE(pollUntil(3000, [&] { return marked() > 20; })) << marked();
  EXPECT_EQ(tree.selected(), nullptr);
  keys("Down");
  EXPECT_TRUE(pollUntil(5000, [&] { return tree.selected() == tree.rowNode(top); }))
      << (tree.selected() ? tree.selected()->text() : "none");
  keys("shift+Tab");
  ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() == field.Handle(); }));
  EXPECT_TRUE(pollUntil(3000, [&] { return marked() == 0; })) << marked();
}

// A save picker opened by a click, as the Settings page's export and the Shadows page's image
// export open it (one type, and four with their list; no name suggested): the name field has the
// keys from the moment the dialog shows, so what is typed first is the name, not a search in the
// folder tree, and so is what is typed once the folders are listed. Then Tab round the dialog:
// every control that takes the keys shows it.
TEST_P(DialogKeysOnXvfb, ASavePickerOpensWithTheKeysInTheNameFieldAndEveryStopShowsTheFocus) {
  testenv::TstoreHere store;
  TForm form;
  form.SetBounds(40, 40, 700, 500);
  Tbutton exportBut(&form);
  exportBut.setCaption("Export");
  exportBut.SetBounds(20, 20, 80, 22);
  Tpick* asking = nullptr;
  TfileTypes types;
  exportBut.onClick = [&](TQYbutton*) {
    Tpick picker(&form);
    asking = &picker;
    picker.Save(&exportBut, "exports", types);
    asking = nullptr;
  };
  ASSERT_TRUE(showFocused(form));
  for (const TfileTypes& t : {TfileTypes{file_locations}, TfileTypes{file_bmp, file_tif, file_jpeg, file_emf}}) {
    types = t;
    SCOPED_TRACE(t.size());
    std::string typed, folder, pathAfter;
    std::vector<std::string> unmarked{"not looked at"};
    // Typed as soon as the dialog has the keyboard, before its folders are listed; looked at once
    // it is ready and a while later, when a late step of the opening could have moved the keys.
    testenv::when([&] { return asking && asking->dlg && asking->dlg->modal() && keyboardIn(*asking->dlg); }, [&] {
      type("trip");
      testenv::when([&] { return asking->ready(); }, [&] {
        const uint32_t from = desktop().now();
        folder = asking->getPath();
        // Each step runs after the one that set it up has returned: `from` goes by value.
        testenv::when([&, from] { return desktop().now() - from > 500; }, [&, from] {
          type("s");
          testenv::when([&, from] { return asking->saveedit->text().size() >= 5 || desktop().now() - from > 5000; }, [&] {
            typed = asking->saveedit->text();
            pathAfter = asking->getPath();
            unmarked = unmarkedTabStops(12);
            asking->dlg->cancel();
          });
        });
      });
    });
    const uintptr_t watchdog = desktop().setTimer(60000, [&] {
      if (asking && asking->dlg) asking->dlg->cancel();
    });
    clickAt(middle(exportBut));
    ASSERT_TRUE(pollUntil(70000, [&] { return !typed.empty() && !asking; })) << "typed '" << typed << "'";
    desktop().killTimer(0, watchdog);
    EXPECT_EQ(typed, "trips");
    EXPECT_EQ(pathAfter, folder) << "the typing moved the folder tree";
    EXPECT_TRUE(unmarked.empty()) << ::testing::PrintToString(unmarked);
  }
}

// An open picker opened by a click, as the Settings page's import opens it: the control that has
// the keys when the folders are listed shows its focus mark in that first shot, as every later
// Tab stop does.
TEST_P(DialogKeysOnXvfb, AnOpenPickerShowsTheFocusWhereTheKeysAreFromItsFirstShot) {
  testenv::TstoreHere store;
  TForm form;
  form.SetBounds(40, 40, 700, 500);
  Tbutton importBut(&form);
  importBut.setCaption("Import");
  importBut.SetBounds(20, 20, 80, 22);
  Tpick* asking = nullptr;
  importBut.onClick = [&](TQYbutton*) {
    Tpick picker(&form);
    asking = &picker;
    picker.Open(&importBut, "imports", TfileTypes{file_locations});
    asking = nullptr;
  };
  ASSERT_TRUE(showFocused(form));
  // Blue pixels of the focus frame along the control's top and left edges.
  auto framePixels = [&](TWinControl& c) {
    const testenv::Shot shot = testenv::grabScreen(display(), "picker.xwd");
    const TPoint o = c.ClientToScreen(TPoint{0, 0});
    int blue = 0;
    for (int d = 0; d < 3; ++d) {
      for (int x = 0; x < c.Width(); ++x)
        if (o.X + x < shot.width && o.Y + d < shot.height) blue += shot.at(o.X + x, o.Y + d) == 0x0000FF;
      for (int y = 3; y < c.Height(); ++y)
        if (o.X + d < shot.width && o.Y + y < shot.height) blue += shot.at(o.X + d, o.Y + y) == 0x0000FF;
    }
    return blue;
  };
  std::string holder;
  int first = -1, want = 0;
  std::vector<std::string> unmarked{"not looked at"};
  testenv::when([&] { return asking && asking->ready() && asking->dlg && keyboardIn(*asking->dlg); }, [&] {
    TWinControl* c = FindControl(desktop().focus());
    holder = c ? c->frameworkClass() : "nothing";
    if (c) {
      want = c->Width() + c->Height();
      pollUntil(3000, [&] { return framePixels(*c) >= want; });
      first = framePixels(*c);
    }
    unmarked = unmarkedTabStops(8);
    asking->dlg->cancel();
  });
  const uintptr_t watchdog = desktop().setTimer(60000, [&] {
    if (asking && asking->dlg) asking->dlg->cancel();
  });
  clickAt(middle(importBut));
  ASSERT_TRUE(pollUntil(70000, [&] { return first >= 0 && !asking; })) << "the picker did not open";
  desktop().killTimer(0, watchdog);
  EXPECT_GE(first, want) << "no focus mark on the " << holder;
  EXPECT_TRUE(unmarked.empty()) << ::testing::PrintToString(unmarked);
}

// The close key (Alt+F4, the window manager's where one runs, else the program's own) closes an
// open dialog as Cancel: under a manager the dialog is the window it sees as active. The main
// window refuses a close while the dialog is up.
TEST_P(DialogKeysOnXvfb, TheManagersCloseKeyCancelsADialogAndSparesItsOwner) {
  testenv::TstoreHere store;
  TForm form;
  form.SetBounds(40, 40, 600, 450);
  TPickLatLong angle(&form);
  angle.SetBounds(20, 60, 200, os->gp(18));
  angle.setangle(51.5);
  Tbutton exportBut(&form);
  exportBut.setCaption("Export");
  exportBut.SetBounds(20, 100, 80, 22);
  Tpick* asking = nullptr;
  int saved = 0;
  exportBut.onClick = [&](TQYbutton*) {
    Tpick picker(&form);
    asking = &picker;
    picker.setFname(testenv::tempDir() + "diagram.bmp");
    saved += picker.Save(&exportBut, "diagrams", TfileTypes{file_bmp});
    asking = nullptr;
  };
  ASSERT_TRUE(showFocused(form));
  const unsigned long mainWindow = desktop().backend().nativeId(form.Handle());
  struct Case {
    TWinControl* opener;
    bool byKey;  // opened with Space on the focused opener (which the dialog then takes in)
    std::function<TForm*()> dialog;  // once it takes the keys, else nullptr
    std::function<void()> cancel;
  };
  auto angleDialog = [&]() -> TForm* {
    return angle.dlg && angle.dlg->modal() && desktop().focus() == angle.degEdit->Handle() ? angle.dlg : nullptr;
  };
  auto cancelAngle = [&] {
    if (angle.dlg) angle.dlg->cancel();
  };
  const std::vector<Case> cases{
      {&angle, false, angleDialog, cancelAngle},
      {&angle, true, angleDialog, cancelAngle},
      {&exportBut, false,
       [&]() -> TForm* {
         return asking && asking->ready() && desktop().focus() == asking->saveedit->Handle() ? asking->dlg.get() : nullptr;
       },
       [&] {
         if (asking && asking->dlg) asking->dlg->cancel();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener->frameworkClass() + (c.byKey ? " by key" : " by click"));
    bool settled = false, stayed = false;
    testenv::when([&] { return c.dialog() != nullptr; }, [&] {
      TForm* dlg = c.dialog();
      const unsigned long dialogWindow = desktop().backend().nativeId(dlg->Handle());
      type("12");
      EXPECT_TRUE(x11::closeWindow(mainWindow));
      // Under a manager the dialog is the active window before the key goes.
      const uint32_t shown = desktop().now();
      testenv::when([&, dialogWindow, shown] { return !GetParam() || xFocus() == dialogWindow || desktop().now() - shown > 5000; }, [&, dialogWindow] {
        if (GetParam()) {
          EXPECT_EQ(xFocus(), dialogWindow) << "the dialog is not the active window";
        }
        keys("alt+F4");
        const uint32_t from = desktop().now();
        testenv::when([&, from] { return c.dialog() == nullptr || desktop().now() - from > 3000; }, [&] {
          stayed = c.dialog() != nullptr;
          EXPECT_TRUE(form.Visible()) << "the owner closed under its dialog";
          c.cancel();
          settled = true;
        });
      });
    });
    const uintptr_t watchdog = desktop().setTimer(30000, c.cancel);
    if (c.byKey) {
      desktop().setFocus(c.opener->Handle());
      keys("space");
    } else {
      clickAt(middle(*c.opener));
    }
    ASSERT_TRUE(pollUntil(30000, [&] { return settled && !desktop().modalForm(); })) << "X focus " << xFocus();
    desktop().killTimer(0, watchdog);
    EXPECT_FALSE(stayed) << "Alt+F4 left the dialog open";
    EXPECT_TRUE(form.Visible());
  }
  EXPECT_DOUBLE_EQ(angle.angle(), 51.5) << "a closed dialog keeps nothing typed into it";
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(pollUntil(5000, [&] { return keyboardIn(form); })) << "X focus " << xFocus();
}

INSTANTIATE_TEST_SUITE_P(, DialogKeysOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
