// The file picker on the headless desktop, driven by control and message in a temporary home:
// the three questions, the filter and its captions, the save name and its extension, the
// overwrite and folder checks, the remembered folders, divider and wide mode, the paste of a
// path, the table lists, the new sub-folder, and names and links that are hard to list.
#include "ui/r_pick.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/TQYini.h"
#include "tests/ui/pick_support.h"
#include "tests/ui/readonly_folder.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_popups.h"
#include "ui/r_slider.h"

namespace {
using namespace platform;
using testenv::TreadOnlyFolder;

// A BMP header of the given bit count (the picker reads no further).
std::string bmpHeader(int depth) {
  // A 54-byte zeroed buffer covers the BMP file header and the 40-byte info header; bytes 28 and
  // 29 hold the bit count low byte first, so 24 gives 0x18 then 0x00.
  std::string h(54, '\0');
  h[0] = 'B';
  h[1] = 'M';
  h[28] = static_cast<char>(depth & 0xFF);
  h[29] = static_cast<char>(depth >> 8);
  return h;
}

class PickTest : public testenv::PickFixture {
 protected:
  // Runs the step once cond holds, looking every 10 ms of the loop's clock. Killing the timer
  // the answer names stops the looking.
  static std::shared_ptr<uintptr_t> after(std::function<bool()> cond, std::function<void()> step) {
    // The id sits in a shared pointer because the tick must read it to kill its own timer, and the
    // id exists only once setTimer has returned; the lambda captures the pointer, so it sees the
    // value assigned below.
    auto id = std::make_shared<uintptr_t>(0);
    *id = desktop().setTimer(10, [id, cond, step] {
      // While cond is false a tick does nothing, so the step may wait any number of 10 ms ticks;
      // if cond never holds, the timer keeps running until its id is killed.
      if (!cond()) return;
      // The timer is killed before the step runs, so a step that runs the message loop itself
      // cannot be entered a second time by a later tick.
      desktop().killTimer(0, *id);
      step();
    });
    return id;
  }
  // Copies the table list's items in order so they can be compared with a vector; tableList must
  // not be null, so it is called only for workbook and GeoPackage pickers.
  static std::vector<std::string> tablesOf(Tpick& p) {
    std::vector<std::string> t;
    for (int i = 0; i < p.tableList->count(); ++i) t.push_back(p.tableList->Items[i]);
    return t;
  }
  // Answers the question popups that come while it lives with Yes or No; their texts land in
  // `asked`.
  struct Tanswer {
    // The destructor kills the timer, so answering stops when the Tanswer goes out of scope at the
    // end of its block or loop pass.
    std::shared_ptr<uintptr_t> id;
    ~Tanswer() { desktop().killTimer(0, *id); }
  };
  // Marked nodiscard because a discarded Tanswer would be destroyed at once, killing the timer
  // before any question can come.
  [[nodiscard]] Tanswer answerQuestion(bool yes) {
    auto id = std::make_shared<uintptr_t>(0);
    *id = desktop().setTimer(10, [this, yes] {
      for (HWND h : desktop().topLevelWindows())
        if (auto* q = dynamic_cast<TpopMessage2*>(FindControl(h)); q && q->Visible() && q->ModalResult == mrNone) {
          asked.push_back(q->caption);
          q->ModalResult = yes ? mrOk : mrCancel;
        }
    });
    return Tanswer{id};
  }
  static void type(Tpick& p, const std::string& s) {
    // Clearing first makes the edit hold exactly s, whatever an earlier call or a click left in
    // it; the tests read OK's state right after this returns.
    p.saveedit->setText("");
    p.saveedit->insertText(s);
  }
  static void pressKey(TWinControl* c, int key) {
    // Calls the handler directly rather than sending a message, so the key is handled before
    // pressKey returns; a control with no handler ignores the key.
    if (c && c->OnKeyDown) c->OnKeyDown(c, key, 0);
  }
  // Texts of the questions answered by answerQuestion, in the order they came; tests clear it
  // between cases.
  std::vector<std::string> asked;
};

TEST_F(PickTest, OpenChoosesAFileAndRemembersFolderAndFile) {
  const std::string loc = folder("loc");
  file("loc/home.locations");
  file("loc/notes.txt");
  {
    // The block ends p before the remembered folder and file are read below.
    Tpick p(form.get());
    p.setInitialdir(loc);
    whenShown(p, [&] {
      // Only the .locations file is listed, because notes.txt is not of the type; nothing is
      // selected yet, so OK is disabled.
      EXPECT_EQ(listed(p), std::vector<std::string>{"home.locations"});
      EXPECT_FALSE(p.dlg->okbut->enabled());
      // The dialog opens without a border at the button's top-right corner.
      const TPoint corner = button->ClientToScreen(TPoint{button->Width(), 0});
      // The extra parentheses stop the comma inside the braced TPoint from splitting the macro's
      // arguments.
      EXPECT_EQ((TPoint{p.dlg->Left(), p.dlg->Top()}), corner);
      EXPECT_EQ(p.dlg->Caption, "Choose file of type \"locations\"");
      clickItem(p, 0);
      EXPECT_TRUE(p.dlg->okbut->enabled());
      p.dlg->ok();
    });
    // The steps given to whenShown run while Open shows the dialog; the ok() at their end makes
    // Open return true.
    ASSERT_TRUE(p.Open(button.get(), "locations", file_locations));
    EXPECT_EQ(p.getFname(), loc + "/home.locations");
    // The caption made up from the type goes to the dialog only and is not written back into
    // Caption.
    EXPECT_TRUE(p.Caption.empty());
  }
  // The remembered folder keeps its trailing slash, while the remembered file is the full path.
  EXPECT_EQ(testenv::recentFolderOf("locations"), loc + "/");
  EXPECT_EQ(testenv::recentFilesOf("locations").front(), loc + "/home.locations");
  // The next picker of the group starts in its folder; a cancelled one records nothing.
  Tpick q(form.get());
  whenShown(q, [&] {
    // q was given no initial folder, so it starts in the folder the "locations" group remembers;
    // getPath ends in a slash and the tree's path does not.
    EXPECT_EQ(q.getPath(), loc + "/");
    EXPECT_EQ(q.stv->path(), loc);
    q.dlg->cancel();
  });
  EXPECT_FALSE(q.Open(button.get(), "locations", file_locations));
  // Still one file, because the cancelled Open added none.
  EXPECT_EQ(testenv::recentFilesOf("locations").size(), 1u);
}

// TIFFs the decoder does not take are refused after the dialog: ImageMagick's 16-bit grey one
// gives the message and nothing is remembered; an 8-bit one is taken.
TEST_F(PickTest, AnOpenedTiffOfADepthNotTakenIsRefused) {
  // convert is needed to make the TIFFs, so without it the test is skipped rather than failed.
  if (std::system("test -x /usr/bin/convert") != 0) GTEST_SKIP() << "imagemagick is missing";
  const std::string dir = folder("tifs");
  struct Case {
    const char* name;
    const char* options;
    bool taken;
  };
  // The refused 16-bit case runs first, so the remembered count goes from 0 to 1 only with the
  // 8-bit case.
  const Case cases[] = {{"grey16.tif", "-colorspace Gray -depth 16", false}, {"grey8.tif", "-colorspace Gray -depth 8", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    // rm -f removes the previous case's TIFF so the folder lists only this case's file; 2>&1 puts
    // convert's errors into out for the assert message.
    const std::string out = testenv::runCommand(
        "cd '" + dir + "' && rm -f *.tif && /usr/bin/convert -size 20x20 gradient: " + c.options + " " + c.name + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    // boxes collects the message boxes shown; clearing it lets each case see only its own.
    boxes.clear();
    Tpick p(form.get());
    p.setInitialdir(dir);
    whenShown(p, [&] {
      ASSERT_EQ(listed(p), std::vector<std::string>{c.name});
      clickItem(p, 0);
      p.dlg->ok();
    });
    // The refusal comes after OK, so Open returns false even though a file was chosen.
    EXPECT_EQ(p.Open("tifs", file_tif), c.taken);
    EXPECT_EQ(boxes, c.taken ? std::vector<std::string>{} : std::vector<std::string>{"this TIF sub-format not supported"});
    EXPECT_EQ(testenv::recentFilesOf("tifs").size(), c.taken ? 1u : 0u);
  }
}

TEST_F(PickTest, OpenWidthsFollowThePreviewAndTableList) {
  struct Case {
    const char* id;
    TfileTypes types;
    int width;
    bool multi;
  };
  // Widths are unscaled and pass through os->gp: 932 when a preview shows, 832 when a table list
  // shows, and 662 when neither does.
  const Case cases[] = {
      {"drawing", {file_dra}, 932, true},
      {"locations", {file_locations}, 662, true},
      {"workbook", {file_xlsx}, 832, false},  // a table list allows one file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Tpick p(form.get());
    // Multiselect is asked for in every case, but a picker with a table list turns it off.
    p.multiselect = true;
    // A Caption set beforehand is used as the dialog's title instead of the one made from the
    // type, and is still there after Open.
    p.Caption = "mine";
    whenShown(p, [&] {
      EXPECT_EQ(p.Width(), os->gp(c.width));
      EXPECT_EQ(p.dlg->Caption, "mine");
      EXPECT_EQ(p.fileList->multiSelect, c.multi);
      EXPECT_EQ(p.pp != nullptr && p.pp->Visible(), c.width == 932);
      EXPECT_EQ(p.tableList != nullptr && p.tableList->Visible(), c.width == 832);
      p.dlg->cancel();
    });
    // The cancel in the shown steps makes Open return false in every case.
    EXPECT_FALSE(p.Open(-1, -1, "widths", c.types));
    EXPECT_EQ(p.Caption, "mine");
  }
}

TEST_F(PickTest, SaveWithTheFourDiagramTypes) {
  const std::string out = folder("diagrams");
  // old.jpg is there only to show that choosing JPEG changes the listing.
  file("diagrams/old.bmp");
  file("diagrams/old.jpg");
  Tpick p(form.get());
  p.setInitialdir(out);
  std::vector<std::string> names;
  whenShown(p, [&] {
    ASSERT_TRUE(p.typeBox);
    std::vector<std::string> types;
    for (int i = 0; i < p.typeBox->count(); ++i) types.push_back(p.typeBox->Items[i]);
    // The type box lists the four types in the order they were given to Save.
    EXPECT_EQ(types, (std::vector<std::string>{TosFileTypes::fileDescription(file_bmp), TosFileTypes::fileDescription(file_tif),
                                               TosFileTypes::fileDescription(file_jpeg), TosFileTypes::fileDescription(file_emf)}));
    // BMP, the first type, is chosen at the start, so only old.bmp is listed.
    EXPECT_EQ(listed(p), std::vector<std::string>{"old.bmp"});
    EXPECT_FALSE(p.dlg->okbut->enabled());
    type(p, "shadow");
    EXPECT_TRUE(p.dlg->okbut->enabled());
    // A bare name gets the chosen type's extension, so "shadow" becomes shadow.bmp.
    names.push_back(TosFiles::ExtractFileName(p.getFname()));
    // Clicks two pixels into the row of item 2; the name's extension follows the new type, giving
    // shadow.jpg.
    p.typeBox->mouseDown(mbLeft, 0, 20, p.typeBox->itemRect(2).Top + 2);  // JPEG
    EXPECT_EQ(listed(p), std::vector<std::string>{"old.jpg"});
    names.push_back(TosFiles::ExtractFileName(p.getFname()));
    p.typeBox->mouseDown(mbLeft, 0, 20, p.typeBox->itemRect(0).Top + 2);  // BMP again
    // An extension typed in another case is kept as typed, so the name stays shadow.BMP rather
    // than becoming shadow.bmp.
    type(p, "shadow.BMP");
    names.push_back(TosFiles::ExtractFileName(p.getFname()));
    type(p, "sub/shadow");  // a name with a folder in it is no name
    EXPECT_FALSE(p.dlg->okbut->enabled());
    type(p, "shadow.BMP");
    p.dlg->ok();
  });
  ASSERT_TRUE(p.Save(button.get(), TfileTypes{file_bmp, file_tif, file_jpeg, file_emf}));
  // One name per step: the bare name under BMP, the bare name under JPEG, and the typed upper-case
  // extension under BMP.
  EXPECT_EQ(names, (std::vector<std::string>{"shadow.bmp", "shadow.jpg", "shadow.BMP"}));
  EXPECT_EQ(p.getFname(), out + "/shadow.BMP");
  // Save was given no group, so the file is remembered under the types' extensions joined by
  // commas.
  EXPECT_EQ(testenv::recentFilesOf("bmp,tif,jpg,emf").front(), out + "/shadow.BMP");
  // Saving under a name that does not yet exist shows no message and asks no question.
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(asked.empty());
}

TEST_F(PickTest, EnterInTheNameAnswersAsOkOnlyWhenOkIsOffered) {
  const std::string out = folder("entered");
  Tpick p(form.get());
  p.setInitialdir(out);
  bool stillOpen = false;
  whenShown(p, [&] {
    // Without a name OK is disabled, so Enter must leave the dialog open; a ModalResult of 0 means
    // it is still waiting.
    pressKey(p.saveedit.get(), VK_RETURN);  // no name yet: OK is refused, so is Enter
    stillOpen = p.dlg && p.dlg->ModalResult == 0;
    type(p, "plan");
    // OK is enabled now, so Enter closes the dialog as OK and Save returns with plan.bmp.
    pressKey(p.saveedit.get(), VK_RETURN);
  });
  ASSERT_TRUE(p.Save(-1, -1, "entered", file_bmp));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(p.getFname(), out + "/plan.bmp");
}

TEST_F(PickTest, ATypedNameSelectsTheFileOfThatNameInAnyCase) {
  const std::string out = folder("typed");
  file("typed/other.bmp");
  file("typed/Shadow.BMP");
  Tpick p(form.get());
  p.setInitialdir(out);
  whenShown(p, [&] {
    // Names are sorted without regard to case, so other.bmp comes before Shadow.BMP.
    ASSERT_EQ(listed(p), (std::vector<std::string>{"other.bmp", "Shadow.BMP"}));
    type(p, "shadow");
    // "shadow" matches Shadow.BMP when the extension and case are ignored, so item 1 is selected.
    EXPECT_EQ(p.fileList->itemIndex(), 1);
    EXPECT_TRUE(p.fileList->selected(1));
    // One more letter matches no file, so the selection is cleared altogether.
    type(p, "shadows");
    EXPECT_EQ(p.fileList->itemIndex(), -1);
    EXPECT_EQ(p.fileList->selCount(), 0);
    clickItem(p, 0);  // a click writes the name into the edit
    // The click puts the full name, extension included, into the edit.
    EXPECT_EQ(p.saveedit->text(), "other.bmp");
    p.dlg->cancel();
  });
  EXPECT_FALSE(p.Save(-1, -1, "typed", file_bmp));
}

TEST_F(PickTest, AnExistingFileIsWrittenOverOnlyAfterYes) {
  const std::string out = folder("over");
  file("over/plan.bmp");
  // No comes first and then Yes: with No nothing is saved or remembered, with Yes Save returns
  // true and the file is remembered.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    asked.clear();
    Tpick p(form.get());
    p.setInitialdir(out);
    whenShown(p, [&] {
      type(p, "plan");
      p.dlg->ok();
    });
    // Kept in a named variable so that answering goes on through Save, where the question comes
    // after OK.
    const auto answer = answerQuestion(yes);
    EXPECT_EQ(p.Save(300, 200, "over", file_bmp), yes);
    // The question quotes the full path, with the extension added to the typed name.
    EXPECT_EQ(asked, std::vector<std::string>{"\"" + out + "/plan.bmp\" already exists. Overwrite?"});
    EXPECT_EQ(testenv::recentFilesOf("over").size(), yes ? 1u : 0u);
  }
  // The pointer is left where the user has it.
  EXPECT_EQ(hb->warped(), (TPoint{-1, -1}));
  // The setting lets every file be written over without a question.
  settings().writestring("settings", "allow overwrite", "yes");
  // With "allow overwrite" set to yes, an existing file passes without a question.
  asked.clear();
  EXPECT_TRUE(OverwriteOK(0, 0, out + "/plan.bmp"));
  settings().writestring("settings", "allow overwrite", "no");
  // A file that does not exist passes without a question even when the setting is back at no.
  EXPECT_TRUE(OverwriteOK(0, 0, out + "/none.bmp"));
  EXPECT_TRUE(asked.empty());
}

TEST_F(PickTest, AFolderThatCannotBeWrittenIsRefused) {
  const std::string ro = folder("ro");
  file("ro/plan.bmp");
  // lock keeps the folder read-only while it lives; where that cannot be done the test is skipped.
  TreadOnlyFolder lock(ro);
  if (!lock.ok()) GTEST_SKIP() << "cannot make a read-only folder here";
  // One type: the folder is refused before any question.
  {
    Tpick p(form.get());
    p.setInitialdir(ro);
    whenShown(p, [&] {
      type(p, "plan");
      p.dlg->ok();
    });
    // Yes is ready to answer, yet no question comes, because with one type the folder is refused
    // first.
    const auto answer = answerQuestion(true);
    EXPECT_FALSE(p.Save(-1, -1, "ro", file_bmp));
    // This message quotes the folder with its trailing slash.
    EXPECT_EQ(boxes, std::vector<std::string>{"\"" + ro + "/\" can not be written to"});
    EXPECT_TRUE(asked.empty());
  }
  // Several types: the question comes first, and No ends it.
  boxes.clear();
  asked.clear();
  Tpick p(form.get());
  p.setInitialdir(ro);
  whenShown(p, [&] {
    type(p, "plan");
    p.dlg->ok();
  });
  // No is the answer, so Save ends at the question and no folder message follows.
  const auto answer = answerQuestion(false);
  EXPECT_FALSE(p.Save(-1, -1, "ro", TfileTypes{file_bmp, file_jpeg}));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(testenv::recentFilesOf("ro").empty());
}

TEST_F(PickTest, ASuggestedNameStartsTheSaveInItsFolder) {
  const std::string out = folder("suggested");
  Tpick p(form.get());
  // A full path gives both the starting folder and the suggested name; the edit shows the name
  // without its extension.
  p.setFname(out + "/july.bmp");
  whenShown(p, [&] {
    EXPECT_EQ(p.getPath(), out + "/");
    EXPECT_EQ(p.saveedit->text(), "july");
    // A suggested name enables OK at once.
    EXPECT_TRUE(p.dlg->okbut->enabled());
    p.dlg->ok();
  });
  ASSERT_TRUE(p.Save(-1, -1, "suggested", file_bmp));
  EXPECT_EQ(p.getFname(), out + "/july.bmp");
}

TEST_F(PickTest, ChooseDirReturnsTheFolderClickedInTheTree) {
  const std::string target = folder("maps/2023");
  file("maps/2023/a.dra");
  Tpick p(form.get());
  whenShown(p, [&] {
    // chooseDir shows only the tree, 328 units wide; the file list lies past the right edge.
    EXPECT_EQ(p.Width(), os->gp(328));
    EXPECT_GE(p.fileList->Left(), p.Width());  // the tree alone shows
    EXPECT_TRUE(p.newBut->Visible());
    // The path ends in a slash once the folder's node in the tree has been clicked.
    clickFolder(p, target);
    EXPECT_EQ(p.getPath(), target + "/");
    EXPECT_TRUE(p.dlg->okbut->enabled());
    p.dlg->ok();
  });
  ASSERT_TRUE(p.chooseDir("dirs"));
  EXPECT_EQ(p.getPath(), target + "/");
  // The chosen folder is remembered for the "dirs" group.
  EXPECT_EQ(testenv::recentFolderOf("dirs"), target + "/");
  // A folder of one type shows its files, greyed and not to be chosen.
  Tpick q(form.get());
  whenShown(q, [&] {
    // q starts in the folder remembered for "dirs".
    EXPECT_EQ(q.getPath(), target + "/");
    EXPECT_EQ(listed(q), std::vector<std::string>{"a.dra"});
    // Files of the type are listed read-only, so in folder mode they cannot be chosen.
    EXPECT_TRUE(q.fileList->readOnly);
    EXPECT_EQ(q.dlg->Caption, "Choose directory of \"dra\" files");
    q.dlg->ok();
  });
  EXPECT_TRUE(q.chooseDir("dirs", file_dra));
}

TEST_F(PickTest, DividerAndWideModeAreRememberedByTheNextPicker) {
  // 999 is later replaced by 250, which shows that the picker stores its own extra width rather
  // than this value.
  settings().writeInteger("settings", "picker extra width", 999);
  int divider = 0;
  {
    Tpick p(form.get());
    whenShown(p, [&] {
      ASSERT_TRUE(p.typeBox);
      // The file list sits 20 units below the type box; this is checked both before and after the
      // wide toggles.
      auto belowTypes = [&] { return p.fileList->Top() == p.typeBox->Top() + p.typeBox->Height() + os->gp(20); };
      EXPECT_TRUE(belowTypes());
      const int x0 = p.split->Left();
      // The drag is measured from the press: pressing at 1 and moving to 1 + d asks for a move of
      // d.
      p.split->mouseDown(1);
      // This asks for the divider at gp(400), which is at the limit, so Left stays at x0.
      p.split->mouseMove(1 + os->gp(400) - x0);  // at the limit: refused
      EXPECT_EQ(p.split->Left(), x0);
      // A 40-pixel move is accepted; after mouseUp the new divider is in both xdivide and the
      // settings.
      p.split->mouseMove(1 + 40);
      p.split->mouseUp();
      divider = x0 + 40;
      EXPECT_EQ(p.xdivide, divider);
      // The tree is 4 units narrower than the divider position.
      EXPECT_EQ(p.stv->Width(), divider - os->gp(4));
      EXPECT_EQ(settings().readInteger("settings", "picker divider", 0), divider);
      const int w = p.Width(), lw = p.fileList->Width();
      std::vector<std::string> wide;
      // Three clicks on the wide box switch the mode on, off and on again, starting from off.
      for (int i = 0; i < 3; ++i) {
        p.doMouseDown(mbLeft, 0, p.extraBox.Left + 2, p.extraBox.Top + 2);
        wide.push_back(settings().readString("settings", "show picker wide", ""));
        // After the second click wide mode is off, and both widths are back to where they started.
        if (i == 1) {
          EXPECT_EQ(p.Width(), w);
          EXPECT_EQ(p.fileList->Width(), lw);
        }
      }
      EXPECT_EQ(wide, (std::vector<std::string>{"yes", "no", "yes"}));
      // Wide mode adds 250 units, and 250 is the value stored in place of the 999.
      EXPECT_EQ(p.Width(), w + os->gp(250));
      EXPECT_EQ(settings().readInteger("settings", "picker extra width", 0), 250);
      EXPECT_TRUE(belowTypes());
      p.dlg->cancel();
    });
    p.Open("wide", TfileTypes{file_dra, file_shp});
  }
  // The file is read only after this, so the values checked below come from disk.
  freeSettings();  // the program's end writes the settings file
  const std::string text = testenv::readFile(os->appDataDir() + "test_ui.ini");
  EXPECT_NE(text.find("picker divider=" + std::to_string(divider)), std::string::npos) << text;
  EXPECT_NE(text.find("show picker wide=yes"), std::string::npos) << text;
  // A new picker reads the divider and wide mode when it is made, before it is shown.
  Tpick q(form.get());
  EXPECT_EQ(q.xdivide, divider);
  EXPECT_TRUE(q.withExtrawidth);
  whenShown(q, [&] {
    // Save with BMP uses the 662-unit width, plus 250 for wide mode.
    EXPECT_EQ(q.Width(), os->gp(662 + 250));
    q.dlg->cancel();
  });
  q.Save("wide", file_bmp);
}

TEST_F(PickTest, TheFilterAndItsCaptions) {
  const std::string none = folder("f/none");
  file("f/one/a.dra");
  file("f/one/README");
  file("f/one/b.txt");
  // p10.bmp to p21.bmp: twelve files, each with a 24-bit header.
  for (int i = 0; i < 12; ++i) file("f/twelve/p" + std::to_string(10 + i) + ".bmp", bmpHeader(24));
  // Under "*" seven of these eight are listed: .hidden is shown, while README, which has no
  // extension, is left out.
  for (const char* n : {"a.x", "b.y", "c.z", "d.dra", "e.bmp", ".hidden", "g.tar.gz", "README"}) file(std::string("f/any/") + n);
  file("f/depth/deep.bmp", bmpHeader(24));
  file("f/depth/flat.bmp", bmpHeader(8));
  file("f/depth/zero.bmp", bmpHeader(0));  // a stored 0 means 24
  file("f/depth/plan.dra");
  struct Case {
    const char* folder;
    const char* ext;
    int depth;
    const char* caption;
    std::vector<std::string> listed;
  };
  // Each case sets the type, depth and folder on the same shown picker; an empty listed vector
  // means the list is not checked.
  const Case cases[] = {
      {"none", "dra", 0, "no \"dra\" files found", {}},
      {"one", "dra", 0, "1 \"dra\" file found", {"a.dra"}},
      {"twelve", "bmp", 0, "12 \"bmp\" files found", {}},
      {"any", "*", 0, "7 files found", {".hidden", "a.x", "b.y", "c.z", "d.dra", "e.bmp", "g.tar.gz"}},
      {"depth", "bmp,dra", 24, "3 \"bmp,dra\" files found", {"deep.bmp", "plan.dra", "zero.bmp"}},
      {"depth", "bmp,dra", 0, "4 \"bmp,dra\" files found", {}},
  };
  Tpick p(form.get());
  p.setInitialdir(none);
  whenShown(p, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.folder) + " " + c.ext);
      p.setext(c.ext);
      // A depth of 0 takes any bmp; 24 keeps deep.bmp and zero.bmp, drops the 8-bit flat.bmp, and
      // does not limit .dra files, so the count goes from 4 to 3.
      p.wantedBitDepth = c.depth;
      // The path is set after the type and depth so that the listing and the count use them.
      p.setPath(docs + "f/" + c.folder);
      // The caption reads "no" for none, singular for one and plural with the count otherwise;
      // under "*" the quoted type is left out.
      EXPECT_EQ(p.fileCountText(), c.caption);
      if (!c.listed.empty()) {
        EXPECT_EQ(listed(p), c.listed);
      }
    }
    p.dlg->cancel();
  });
  p.Open("filter", file_dra);
}

TEST_F(PickTest, ARightClickPastesAPathOrANameFromTheClipboard) {
  const std::string start = folder("start");
  file("start/here.dra");
  const std::string data = folder("data");
  // Forty files that sort before plan.dra put it at index 40.
  for (int i = 0; i < 40; ++i) file("data/f" + std::to_string(100 + i) + ".dra");
  file("data/plan.dra");
  Tpick p(form.get());
  p.setInitialdir(start);
  whenShown(p, [&] {
    auto rightClick = [&](const std::string& clip) {
      // The text reaches the picker through the clipboard and a right-button press at (5, 5).
      hb->setClipboardText(clip);
      desktop().sendMessage(p.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    };
    rightClick(data + "/nothing.dra");  // no such file: nothing moves
    EXPECT_EQ(p.getPath(), start + "/");
    // A trailing newline and a different case are both accepted: PLAN.DRA finds plan.dra and moves
    // the picker to its folder.
    rightClick(data + "/PLAN.DRA\n");
    EXPECT_EQ(p.getPath(), data + "/");
    EXPECT_EQ(p.stv->path(), data);
    ASSERT_EQ(p.files().count(), 1);
    EXPECT_EQ(p.files()[0], "plan.dra");
    EXPECT_EQ(p.fileList->itemIndex(), 40);
    EXPECT_FALSE(p.fileList->itemRect(40).isEmpty());
    EXPECT_TRUE(p.dlg->okbut->enabled());
    rightClick("f105.dra");  // a name in the folder shown
    EXPECT_EQ(p.files()[0], "f105.dra");
    p.dlg->ok();
  });
  ASSERT_TRUE(p.Open("paste", file_dra));
  // Open returns the name pasted last.
  EXPECT_EQ(p.getFname(), data + "/f105.dra");
}

TEST_F(PickTest, WorkbooksListTheirSheetsAndOtherFilesTheDefaultTable) {
  const std::string dir = folder("books");
  const std::string book = dir + "/book.xlsx";
  int status = -1;
  // The three-sheet workbook is made by Python's openpyxl, with the book's path passed as
  // sys.argv[1]; without openpyxl the test is skipped.
  const std::string out = testenv::runCommand(
      "/usr/bin/python3 -c \"import openpyxl,sys; w=openpyxl.Workbook(); w.active.title='Alpha'; w.create_sheet('Beta'); "
      "w.create_sheet('Gamma'); w.save(sys.argv[1])\" '" + book + "'",
      &status);
  if (status != 0) GTEST_SKIP() << "openpyxl: " << out;
  // A .xlsx file that is not a workbook lists no tables.
  file("books/broken.xlsx", "not a workbook");
  file("books/notes.txt", "text");
  Tpick p(form.get());
  p.setInitialdir(dir);
  whenShown(p, [&] {
    auto tables = [&] { return tablesOf(p); };
    // The type is widened to xlsx and txt so that the text file is listed as well.
    p.setext("xlsx,txt");
    p.setPath(dir);
    ASSERT_EQ(listed(p), (std::vector<std::string>{"book.xlsx", "broken.xlsx", "notes.txt"}));
    clickItem(p, 2);
    // A file that is not a workbook has just the default table, and table() gives an empty string
    // for it.
    EXPECT_EQ(tables(), std::vector<std::string>{"default table"});
    EXPECT_EQ(p.table(), "");
    clickItem(p, 1);
    EXPECT_TRUE(tables().empty());
    clickItem(p, 0);
    EXPECT_EQ(tables(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // A workbook's first sheet is selected at once.
    EXPECT_EQ(p.tableList->itemIndex(), 0);
    EXPECT_EQ(p.table(), "Alpha");
    p.tableList->mouseDown(mbLeft, 0, 20, p.tableList->itemRect(2).Top + 2);
    EXPECT_EQ(p.table(), "Gamma");
    p.dlg->ok();
  });
  ASSERT_TRUE(p.Open(-1, -1, "books", file_xlsx));
  // A workbook is remembered with its chosen sheet in brackets after the path.
  EXPECT_EQ(testenv::recentFilesOf("books").front(), book + "[Gamma]");
}

// A GeoPackage made by ogr2ogr lists its layers in the order they were made; a file that is
// no GeoPackage lists none.
TEST_F(PickTest, GeoPackagesListTheirLayers) {
  if (std::system("command -v ogr2ogr >/dev/null") != 0) GTEST_SKIP() << "ogr2ogr is missing";
  const std::string dir = folder("packages");
  file("packages/road.geojson",
       "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
       "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1]]}}]}");
  int status = -1;
  // Three runs build one package: the first makes it with the layer roads, and the two runs with
  // -update add towns and then areas.
  const std::string out = testenv::runCommand(
      "cd '" + dir + "' && ogr2ogr -f GPKG roads.gpkg road.geojson -nln roads && ogr2ogr -update roads.gpkg road.geojson "
      "-nln towns && ogr2ogr -update roads.gpkg road.geojson -nln areas 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  file("packages/fake.gpkg", "not a database");
  Tpick p(form.get());
  p.setInitialdir(dir);
  whenShown(p, [&] {
    ASSERT_EQ(listed(p), (std::vector<std::string>{"fake.gpkg", "roads.gpkg"}));
    clickItem(p, 0);
    EXPECT_TRUE(tablesOf(p).empty());
    clickItem(p, 1);
    EXPECT_EQ(tablesOf(p), (std::vector<std::string>{"roads", "towns", "areas"}));
    // The first layer is selected.
    EXPECT_EQ(p.table(), "roads");
    p.dlg->ok();
  });
  ASSERT_TRUE(p.Open(-1, -1, "packages", file_gpkg));
  // getFname has no brackets; the test joins the path and the layer itself.
  EXPECT_EQ(p.getFname() + "[" + p.table() + "]", dir + "/roads.gpkg[roads]");
}

TEST_F(PickTest, ANewSubFolderIsNamedInPlace) {
  const std::string out = folder("work");
  // A sub-folder called taken makes that name unavailable for the rename.
  folder("work/taken");
  Tpick p(form.get());
  p.setInitialdir(out);
  const std::string fresh = out + "/new sub-directory";
  // Types into the tree's in-place editor and presses Enter to end the edit.
  auto nameIt = [&](const std::string& name) {
    p.stv->editor()->setText(name);
    pressKey(p.stv->editor(), VK_RETURN);
  };
  whenShown(p, [&] {
    EXPECT_TRUE(p.newBut->Visible());
    // A press and a release on the button make the folder under its default name and start an edit
    // of its node.
    p.newBut->mouseDown(5, 5);
    p.newBut->mouseUp(5, 5);
    // Edits start and end through the message loop, so each step waits for the state before it;
    // the nesting keeps the steps in order.
    after([&] { return p.stv->editing(); }, [&] {
      EXPECT_TRUE(std::filesystem::is_directory(fresh));
      EXPECT_EQ(p.stv->path(), fresh);
      nameIt("taken");  // in use: said, and the folder keeps its name
      after([&] { return !p.editing; }, [&] {
        EXPECT_TRUE(std::filesystem::is_directory(fresh));
        // The refused name ended the edit, so a new edit is started on the same node.
        p.stv->startEdit(p.stv->selected());
        nameIt("maps 2");
        after([&] { return !p.editing; }, [&] {
          EXPECT_TRUE(std::filesystem::is_directory(out + "/maps 2"));
          // The rename moves the folder, so the old name no longer exists.
          EXPECT_FALSE(std::filesystem::exists(fresh));
          EXPECT_EQ(p.stv->selected()->text(), "maps 2");
          p.dlg->cancel();
        });
      });
    });
  });
  p.Save(-1, -1, "work", file_bmp);
  // The only message is the one about the name already in use.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("a file or folder of that name exists"), std::string::npos) << boxes[0];
  // In a folder that cannot be written no folder is made, and the user is told.
  const std::string ro = folder("locked");
  TreadOnlyFolder lock(ro);
  // Where no read-only folder can be made, the second half is left out and the first half still
  // counts.
  if (!lock.ok()) return;
  boxes.clear();
  Tpick q(form.get());
  q.setInitialdir(ro);
  whenShown(q, [&] {
    q.newBut->mouseDown(5, 5);
    q.newBut->mouseUp(5, 5);
    // No edit starts in a folder that cannot be written.
    EXPECT_FALSE(q.editing);
    q.dlg->cancel();
  });
  q.Save(-1, -1, "work", file_bmp);
  // This message quotes the folder without a trailing slash.
  EXPECT_EQ(boxes, std::vector<std::string>{"\"" + ro + "\" can not be written to"});
}

TEST_F(PickTest, HardNamesAndLinksAreListedWithoutHanging) {
  const std::string dir = folder("hard");
  // 0xFF is never a valid byte in UTF-8.
  file("hard/bad\xff.dra");
  file("hard/new\nline.dra");
  // 251 letters plus ".dra" make a 255-byte name.
  const std::string longName = std::string(251, 'a') + ".dra";
  file("hard/" + longName);
  // loop points at its own folder, so the path can go down through it without end.
  symlink(".", (dir + "/loop").c_str());
  symlink("self.dra", (dir + "/self.dra").c_str());  // a link to itself cannot be opened
  folder("hard/shut");
  file("hard/shut/inside.dra");
  // Mode 0 makes shut unreadable for any user but root; it is set back to 0700 after Open.
  chmod((dir + "/shut").c_str(), 0);
  Tpick p(form.get());
  p.setInitialdir(dir);
  whenShown(p, [&] {
    const auto names = listed(p);
    // Only the three regular .dra files are listed: the self-link, loop and shut are not among
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{longName, "bad\xff.dra", "new\nline.dra"}));
    // The shown text puts the same three-byte sequence in place of the 0xFF byte and of the
    // newline, while the listed name keeps the raw bytes.
    EXPECT_EQ(p.fileList->item(1).display, "bad\xEF\xBF\xBD.dra");
    EXPECT_EQ(p.fileList->item(2).display, "new\xEF\xBF\xBD" "line.dra");
    // The loop is a folder like any other: each step down lists it once more.
    EXPECT_TRUE(p.stv->setPath(dir + "/loop/loop/loop"));
    EXPECT_EQ(p.stv->path(), dir + "/loop/loop/loop");
    // shut cannot be read, so its list stays empty.
    p.setPath(dir + "/shut");
    if (geteuid() != 0) {
      EXPECT_EQ(p.fileList->count(), 0);  // root reads it all the same
    }
    p.setPath(dir + "/gone");  // no such folder: nothing changes
    // The picker stays at shut, the last folder that exists.
    EXPECT_EQ(p.getPath(), dir + "/shut/");
    p.dlg->cancel();
  });
  p.Open("hard", file_dra);
  chmod((dir + "/shut").c_str(), 0700);
}

}  // namespace
