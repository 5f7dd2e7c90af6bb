// Tpick's panel: the layout of tree, list, type list, path bar, save edit, preview and table list;
// moving to a folder; the extension filter; the one click handler of every part; the right-click
// paste of a file; wide mode; the new sub-folder; and the picker's own captions.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "drawing/r_GeoPackage.h"
#include "imaging/r_BitBase.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "storage/r_ExcelLite.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_controlSet.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_modal.h"
#include "ui/r_pick.h"
#include "ui/r_wait2.h"
#include "ui/r_shellList.h"
#include "ui/r_shellTree.h"
#include "ui/r_slider.h"

using namespace platform;
using namespace controlset;

namespace {
// The table list gives this id to its single "default table" entry, which files other than
// workbooks and GeoPackages get; a click on it leaves ftable empty, as does a click with nothing
// selected. Real sheets and layers are numbered from 0 by position.
constexpr int kDefaultTableId = 99;   // the table list's entry for a file without tables
// Delays in milliseconds for the two steps of a new sub-folder: the wait after it is made before
// the tree is moved to it and its rename starts, and the wait after the rename before the tree and
// list are refreshed.
constexpr uint32_t kRenameDelayMs = 50;
constexpr uint32_t kRefreshDelayMs = 100;

// Restores the default cursor on every way out.
class TwaitCursor {
 public:
  // The destructor sets the default cursor, not whatever cursor was there before; copying is
  // deleted so that no copy can reset the cursor a second time.
  explicit TwaitCursor(TWinControl& c) : fc(c) { fc.SetCursor(Cursor::Wait); }
  ~TwaitCursor() { fc.SetCursor(Cursor::Default); }
  TwaitCursor(const TwaitCursor&) = delete;
  TwaitCursor& operator=(const TwaitCursor&) = delete;

 private:
  TWinControl& fc;
};

// The real name in the folder that equals `name` without regard to case (the exact one first);
// empty when none.
std::string nameNoCase(const std::string& folder, const std::string& name) {
  // An exact match is tried first; otherwise the first entry that matches without regard to case
  // wins, in the order readdir gives them. A folder that cannot be opened gives an empty result.
  if (TosFiles::FileExists(withSlash(folder) + name)) return name;
  std::string found;
  if (DIR* d = opendir(withSlash(folder).c_str())) {
    while (dirent* e = readdir(d))
      if (sameNoCase(e->d_name, name)) {
        found = e->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}
}  // namespace

// ---- layout -------------------------------------------------------------------------------------

void Tpick::doResize() {
  // Nothing is laid out until the shell tree exists.
  if (!stv) return;
  log("doResize a");
  const int left = gp(4), top = gp(40), margin = gp(8);
  const int H = Height(), W = Width();
  // Option 1 has a fixed tree width; every other option puts the tree's right edge gp(4) short of
  // the divider at xdivide.
  const int treeW = option == 1 ? gp(320) : xdivide - gp(4);  // as nameFieldRect has it
  const int treeH = std::max(H - top - margin, gp(20));
  stv->SetBounds(left, top, treeW, treeH);
  split->SetBounds(xdivide, top, gp(4), treeH);
  newBut->setBounds(left, top - gp(20), newBut->Width(), gp(18));
  const int listLeft = left + treeW + gp(4);
  // The list gets what is left of a gp(650) panel right of the divider, plus the extra width in
  // wide mode, and never less than gp(40); with gp as identity, xdivide 200 gives 450, and 750
  // when wide with extrawidth 300.
  const int listW = std::max(gp(650) - xdivide + (withExtrawidth ? gp(extrawidth) : 0), gp(40));
  log("doResize b");
  // The list is made on the first layout only; later layouts keep its top and height and only move
  // and widen it and the type box.
  if (!fileList) {
    int listTop = top, listH = treeH;
    if (typeBox && typeList) {
      // The type box is filled once, and its first type chosen, so the extension filter is set
      // before the list exists and reads the folder.
      if (typeBox->count() == 0) {
        for (int i = 0; i < typeList->count(); ++i) typeBox->add((*typeList)[i], TosText::ListID(*typeList, i));
        typeBox->setItemIndex(0);
        setext(TosFileTypes::getEXT(typeBox->itemId()));
      }
      typeBox->SetBounds(listLeft, top, listW, typeBox->NaturalHeight());
      typeBox->onClick = [this](TlistBox* b) { doClick(b); };
      typeBox->Show();
      // The list starts below the type box, with gp(20) more for the box's caption.
      listTop += gp(20) + typeBox->Height();
      listH -= gp(20) + typeBox->Height();
    }
    fileList = std::make_unique<TShellListView>(this);
    fileList->SetBounds(listLeft, listTop, listW, std::max(listH, gp(20)));
    fileList->onAddItem = [this](TShellListView* l, const TshellItem& it, bool& canAdd) { doAddFolder(l, it, canAdd); };
    fileList->onClick = [this](TShellListView* l) { doClick(l); };
    if (option == 2) {
      fileList->readOnly = true;
      fileList->Color = 0xDCDCDC;
      fileList->fontColour = 0x808080;
    }
  } else {
    fileList->SetBounds(listLeft, fileList->Top(), listW, fileList->Height());
    if (typeBox && typeBox->Visible()) typeBox->SetBounds(listLeft, typeBox->Top(), listW, typeBox->Height());
  }
  log("doResize c");
  // Any other option drops the path bar; it is only laid out while it still exists, so a later
  // layout does not bring it back.
  if (option == 3 && pickPath) pickPath->SetBounds(gp(4), gp(4), W, gp(12));
  else pickPath.reset();
  const int listRight = fileList->Left() + fileList->Width();
  if (option == 4) {
    // The typed name stays as it is: the first show puts the suggested name in.
    const TRect name = nameFieldRect();
    saveedit->SetBounds(name.Left, name.Top, name.width(), name.height());
  } else {
    saveedit->Hide();
  }
  const int x2 = listRight + gp(4);
  // The preview and the table list share the space right of the list; each is made the first time
  // it is wanted and only hidden when switched off.
  if (withPreview) {
    if (!pp) pp = std::make_unique<TpickPreview>(this);
    pp->SetBounds(x2, fileList->Top(), std::max(W - x2, 1), fileList->Height());
    pp->Show();
  } else if (pp) {
    pp->Hide();
  }
  if (withtable) {
    if (!tableList) {
      tableList = std::make_unique<TlistBox>(this);
      tableList->onClick = [this](TlistBox* l) { doClick(l); };
    }
    tableList->SetBounds(x2, fileList->Top(), std::max(W - x2 - gp(4), 1), fileList->Height());
    tableList->Show();
  } else if (tableList) {
    tableList->Hide();
  }
  // A small square above the list's top right corner; the mouse handlers test it to switch wide
  // mode and Paint draws its arrow there.
  extraBox = Rect(W - gp(16), fileList->Top() - gp(16), W - gp(4), fileList->Top() - gp(4));
  // The divider is raised after the layout so the tree and list placed beside it do not cover it.
  split->BringToFront();
  log("doResize d");
}

// ---- moving to a folder -------------------------------------------------------------------------

void Tpick::setPath(std::string folder) {
  // The cursor object puts the default cursor back on every way out, including the early return
  // and the exception.
  TcontrolScope proc(*this, "setPath");
  TwaitCursor cursor(*this);
  try {
    log("setPath a " + folder);
    // Each seterr marks how far the move got; the catch logs err() together with the exception's
    // message.
    seterr("a");
    // Drives, network namespaces and server names have no counterpart here.
    if (folder.empty() || !TosFiles::DirectoryExists(folder)) return;
    seterr("b");
    fpath = folder;
    // The first folder reached is kept as the initial folder; later moves do not change it.
    if (fInitialDir.empty()) fInitialDir = folder;
    if (option == 3 && pickPath) pickPath->setpath(fpath);
    // The tree is moved only when first is set: the path bar, the paste, and the new sub-folder
    // set it before calling, while a click in the tree does not, since the tree is already on that
    // folder.
    if (first && stv) {
      log("setPath b");
      wait("Windows discovering locations");
      log("setPath b0");
      stv->setPath(folder);
      log("setPath b1");
      waitHide();
      log("setPath b2");
    }
    first = false;
    log("setPath c");
    if (fileList) {
      seterr("e");
      // Several files can be selected only with option 3.
      fileList->multiSelect = multiselect && option == 3;
      fileList->beginUpdate();
      seterr("e0");
      // The chosen files refer to the old folder, so they go before the list is read again.
      ffiles.clear();
      fileList->setRoot(folder);  // a folder that cannot be read shows an empty list
      for (int c = 0; c < 4; ++c) {
        seterr("f5 " + std::to_string(c) + " 3");
        // Column widths for four columns: the size column gets 80, the type column 0, the last
        // gp(104), and the name column the list width less gp(104) and 104 more; a 450-wide list
        // gives a name column of 242 with gp as identity.
        const int w = c == TShellListView::colName   ? fileList->Width() - gp(104) - 104
                      : c == TShellListView::colSize ? 80
                      : c == TShellListView::colType ? 0
                                                     : gp(104);
        fileList->setColumnWidth(c, w);
      }
      fileList->endUpdate();
    }
    seterr("f6");
    if (pp) pp->setname("");
    seterr("f7");
    // OK needs a file clicked under option 3, a typed name without '/' under option 4, and
    // otherwise only a folder.
    if (option == 3) setOkEnabled(false);
    else if (option == 4) setOkEnabled(!typedName().empty() && saveedit->text().find('/') == std::string::npos);
    else setOkEnabled(!getPath().empty());
    seterr("f8");
    Invalidate();
  } catch (const std::exception& e) {
    seterr("x");
    log("setPath failed to set path " + err() + " " + e.what());
  }
}

// ---- the filter ---------------------------------------------------------------------------------

void Tpick::doAddFolder(TShellListView*, const TshellItem& item, bool& canAdd) {
  const std::string name = lowerCase(item.name);
  const size_t dot = name.rfind('.');
  // A name with no dot is left out even when there is no filter; with no filter, every other name
  // passes.
  if (dot == std::string::npos) {
    canAdd = false;
    return;
  }
  if (fextstr.empty()) return;
  const std::string ext = name.substr(dot + 1);
  // The filter is looked up as ",ext,", so it matches whole extensions only: ",bmp,tif," takes
  // "tif" but not "ti".
  if (lfextstr.find("," + ext + ",") == std::string::npos) {
    canAdd = false;
    return;
  }
  // Only BMP and TIFF files are checked for bit depth, and one whose size cannot be read is left
  // out.
  if (wantedBitDepth > 0 && (ext == "bmp" || ext == "tif")) {
    const std::string file = withSlash(fpath) + item.name;
    int32_t w = 0, h = 0, depth = 0;
    const bool measured = ext == "bmp" ? GetBmpSize(file, w, h, depth) : GetTifSize(file, w, h, depth);
    if (!measured || depth != wantedBitDepth) canAdd = false;
  }
}

// ---- clicks -------------------------------------------------------------------------------------

void Tpick::doClick(TWinControl* sender) {
  // The sender is matched by identity against each part in turn; a part that does not exist never
  // matches.
  if (!sender) return;
  if (pickPath && sender == pickPath.get()) {
    first = true;
    setPath(pickPath->getPath());
  } else if (stv && sender == stv.get()) {
    // A click on the folder shown already changes nothing.
    const std::string f = stv->path();
    if (!f.empty() && withSlash(f) != getPath()) setPath(f);
  } else if (typeBox && sender == typeBox.get()) {
    typeBoxClick();
  } else if (newBut && sender == newBut.get()) {
    makeNewFolder();
  } else if (fileList && sender == fileList.get()) {
    fileListClick();
  } else if (tableList && sender == tableList.get()) {
    ftable = tableList->itemId() == kDefaultTableId || tableList->itemIndex() < 0 ? std::string()
                                                                                 : tableList->Items[tableList->itemIndex()];
  } else if (saveedit && sender == saveedit.get()) {
    saveEditChanged();
  }
}

void Tpick::typeBoxClick() {
  if (typeBox->itemIndex() < 0) return;
  setext(TosFileTypes::getEXT(typeBox->itemId()));
  // Moving to the same folder lists it again through the new extension filter.
  setPath(fpath);  // lists the folder again through the new filter
}

void Tpick::fileListClick() {
  ffiles.clear();
  const int index = fileList->itemIndex();
  // With several files allowed, every selected name is collected; otherwise only the clicked one
  // is taken.
  if (option == 3 && multiselect) {
    for (int i = 0; i < fileList->count(); ++i)
      if (fileList->selected(i)) ffiles.add(fileList->item(i).name);
  } else if (index >= 0) {
    ffiles.add(fileList->item(index).name);
    if (option == 4) saveedit->setText(fileList->item(index).display);
    // Only the top strip is redrawn, where Paint shows the captions next to the save edit.
    const TRect strip = Rect(0, 0, Width(), gp(24));
    if (HandleAllocated() && hasDesktop()) desktop().invalidate(Handle(), &strip);
  }
  if (pp && withPreview && index >= 0) pp->setname(fileList->fullPath(index));
  // Tables are read only while their list is shown, under the wait cursor; no selection empties
  // the list.
  if (tableList && tableList->Visible()) {
    TwaitCursor cursor(*this);
    fillTables(index >= 0 ? fileList->fullPath(index) : std::string());
  }
  setOkEnabled(fileList->selCount() > 0 || (option == 4 && !saveedit->text().empty()));
}

void Tpick::fillTables(const std::string& file) {
  tableList->clear();
  ftable.clear();
  // Workbooks list their sheets and GeoPackages their layers, numbered by position, and the first
  // one is chosen; what the read returns is not checked, so a file giving no names leaves an empty
  // list and no table.
  if (file.empty()) return;
  const int type = TosFileTypes::getFileType(file);
  TStringList names;
  if (type == file_xlsx || type == file_gpkg) {
    if (type == file_xlsx) (void)getSheets(file, names);
    else (void)gpkgLayers(file, names);
    for (int i = 0; i < names.count(); ++i) tableList->add(names[i], i);
    if (names.count() > 0) {
      tableList->setItemIndex(0);
      ftable = names[0];
    }
    return;
  }
  tableList->add(word("data", "default table"), kDefaultTableId);
  tableList->setItemIndex(0);
}

void Tpick::saveEditChanged() {
  // Typed before the folders are listed: the name waits for its folder.
  if (!fileList || fpath.empty()) return;
  const std::string typed = lowerCase(typedName());
  int found = -1;
  // The first list entry whose name equals the typed name without regard to case is selected and
  // scrolled into view; -1 is passed when none does.
  for (int i = 0; i < fileList->count() && found < 0; ++i)
    if (lowerCase(fileList->item(i).name) == typed) found = i;
  fileList->setItemIndex(found);
  fileList->makeVisible(found);
  // A name with a folder in it would save elsewhere than the folder shown.
  setOkEnabled(!saveedit->text().empty() && saveedit->text().find('/') == std::string::npos);
}

void Tpick::dividerMoved(bool released) {
  // While dragging, the divider follows the mouse only while its new left stays strictly between
  // gp(150) and gp(400): at left 300, a move of 120 to 420 is refused. The layout and the saved
  // setting change only on release.
  if (!released) {
    const int to = split->Left() + split->dx();
    if (to > gp(150) && to < gp(400)) split->SetLeft(to);
    return;
  }
  xdivide = split->Left();
  doResize();
  settings().writeInteger("settings", "picker divider", xdivide);
  Invalidate();
}

// ---- the new sub-folder -------------------------------------------------------------------------

void Tpick::makeNewFolder() {
  const std::string parent = stv->path();
  if (parent.empty()) return;
  // editing stays true for the whole make-and-rename sequence, and is cleared when the folder
  // cannot be made, when its node is not found, or in doPostEdited.
  editing = true;
  const std::string dir = withSlash(parent) + word("general", "new sub-directory");
  if (!os || !os->MakeDirectory(dir)) {
    editing = false;
    yo("\"" + shellDisplayName(parent) + "\" can not be written to");
    return;
  }
  newpath = dir;
  // The delayed call holds only a weak pointer to falive, so it does nothing once the picker's
  // token is gone or set false. The sequence is: make the folder, wait, doRefreshPath starts the
  // in-place rename, doEdited waits again, and doPostEdited refreshes.
  std::weak_ptr<bool> alive = falive;
  os->delay(kRenameDelayMs, [this, alive](TtrailSource*) {
    if (auto a = alive.lock(); a && *a) doRefreshPath();
  });
  stv->refreshNode(stv->selected());
}

void Tpick::doRefreshPath() {
  // first is set so that setPath moves the tree to the new folder too.
  first = true;
  setPath(newpath);
  TtreeNode* n = stv->nodeOf(newpath);
  if (!n) {
    editing = false;
    return;
  }
  stv->onEdited = [this](TmyShellTree*, TtreeNode*) { doEdited(); };
  // The parent is kept for the refresh after the rename; doDelete clears it if that node goes
  // first.
  parentNode = n->parent();
  stv->startEdit(n);
}

void Tpick::doEdited() {
  std::weak_ptr<bool> alive = falive;
  if (os)
    os->delay(kRefreshDelayMs, [this, alive](TtrailSource*) {
      if (auto a = alive.lock(); a && *a) doPostEdited();
    });
}

void Tpick::doDelete(TtreeNode* n) {
  // A node that goes may be the one kept for the refresh: never keep a freed node.
  if (n == parentNode) parentNode = nullptr;
}

void Tpick::doPostEdited() {
  if (parentNode) stv->refreshNode(parentNode);
  parentNode = nullptr;
  // The folder shown may have been renamed: the list follows the tree.
  const std::string f = stv->path();
  if (!f.empty() && withSlash(f) != getPath()) setPath(f);
  Invalidate();
  editing = false;
}

// ---- mouse: the paste and wide mode -------------------------------------------------------------

void Tpick::doMouseDown(TMouseButton b, TShiftState, int x, int y) {
  // A right click anywhere on the panel takes the clipboard text as a file to select.
  if (b == mbRight) {
    if (hasDesktop()) pasteFile(desktop().backend().clipboardText());
    return;
  }
  if (extraBox.contains(TPoint{x, y})) toggleWide();
}

void Tpick::doMouseMove(int x, int y) {
  const bool over = extraBox.contains(TPoint{x, y});
  hit = over ? 1 : 0;
  SetCursor(over ? Cursor::Hand : Cursor::Default);
  Hint = over ? word("general", withExtrawidth ? "narrower" : "wider") : std::string();
  ShowHint = over;
}

void Tpick::pasteFile(const std::string& clip) {
  if (!fileList) return;
  std::string text = clip;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (text.empty() || text.back() == '/') return;
  // Text with a '/' is a full path; anything else is a name in the folder shown.
  const bool full = text.find('/') != std::string::npos;
  const std::string folder = full ? TosFiles::ExtractFilePath(text) : getPath();
  if (folder.empty() || !TosFiles::DirectoryExists(folder)) return;
  const std::string name = nameNoCase(folder, TosFiles::ExtractFileName(text));
  if (name.empty()) return;
  // The picker moves only when the pasted file is in another folder.
  if (full && withSlash(folder) != getPath()) {
    first = true;
    setPath(folder);
  }
  // An exact name is looked for first, then one that matches without regard to case.
  int found = fileList->indexOf(name);
  for (int i = 0; i < fileList->count() && found < 0; ++i)
    if (sameNoCase(fileList->item(i).name, name)) found = i;
  if (found < 0) return;
  fileList->setItemIndex(found);
  fileListClick();
  // The view is scrolled by the item's distance from the top row less one, so it lands on the
  // second visible row: top 10 and item 25 scroll by 14 rows.
  fileList->scrollBy((found - fileList->topIndex() - 1) * fileList->itemHeight());
}

void Tpick::toggleWide() {
  withExtrawidth = !withExtrawidth;
  // The width grows and shrinks by the same gp(extrawidth), so two toggles give back the width it
  // had.
  const int delta = withExtrawidth ? gp(extrawidth) : -gp(extrawidth);
  SetWidth(Width() + delta);
  doResize();
  if (fileList) fileList->setColumnWidth(TShellListView::colName, fileList->Width() - fileList->columnWidth(TShellListView::colDate) - 104);
  if (dlg) dlg->reSize();
  // Clicking the list again refreshes the preview, the tables and OK for the new width.
  if (fileList) fileListClick();
  settings().writestring("settings", "show picker wide", withExtrawidth ? "yes" : "no");
  settings().writeInteger("settings", "picker extra width", extrawidth);
  Invalidate();
  if (dlg) dlg->Invalidate();
  if (pp) pp->refresh();
}

// ---- painting -----------------------------------------------------------------------------------

std::string Tpick::fileCountText() const {
  const int c = fileList ? fileList->count() : 0;
  // The filter is stored with a comma at each end; dropping the first and last characters shows
  // ",bmp,tif," as "bmp,tif".
  const std::string e = fextstr.size() >= 2 ? fextstr.substr(1, fextstr.size() - 2) : std::string();
  if (fextstr.empty()) return std::to_string(c) + " files found";
  if (c == 0) return "no \"" + e + "\" files found";
  if (c == 1) return "1 \"" + e + "\" file found";
  return std::to_string(c) + " \"" + e + "\" files found";
}

void Tpick::Paint() {
  TQYcontrol::Paint();  // the dialog colour behind the parts
  TCanvas& cv = Canvas();
  // Nothing is drawn until the canvas, the list and the font manager all exist.
  if (!cv.Handle() || !fileList || !fontman) return;
  cv.Handle()->setBkMode(BkMode::Transparent);
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  fontman->CaptionT(cv, fileList.get(), fileCountText());
  if (tableList && tableList->Visible()) fontman->CaptionT(cv, tableList.get(), word("data", "tables"));
  cv.Font.Color = clBlue;
  const int32_t blue = 0xFF0000;
  if (option == 3 || option == 4) {
    if (typeBox && typeBox->Visible()) fontman->CaptionT(cv, typeBox.get(), word("general", "file type"), blue);
  }
  if (option == 4 && saveedit->Visible()) {
    cv.Font.Color = clBlue;
    const std::string label = word("general", "filename") + ": ";
    // The room for the folder name is what is left of the save edit, less gp(4), the label's width
    // and 4 more; the name is shortened to fit it.
    const int room = saveedit->Left() - gp(4) - cv.TextWidth(label) - 4;
    const std::string shown = TosNumberText::shortenedFilename([&](const std::string& s) { return cv.TextWidth(s); }, room,
                                                               shellDisplayName(getPath()));
    const std::string text = label + shown;
    // align returns the alignment it replaces, which is set back after the right-aligned text.
    const unsigned was = TfontMan::align(cv, 2);  // right-aligned
    fontman->VCentredText(cv, saveedit->Left() - gp(4), saveedit->Top(), saveedit->Top() + saveedit->Height(), text);
    TfontMan::align(cv, was);
  } else if (option == 1 || option == 2) {
    cv.Font.Color = clBlue;
    fontman->TopTextOut(cv, gp(4), gp(6), word("general", "current directory") + ": " + shellDisplayName(getPath()));
  }
  const int listTop = fileList->Top();
  cv.Font.Color = 0;
  cv.Font.setName(fontman->getFontName("Arial"));
  // The arrow in the wide-mode square points left when wide, for narrowing, and right when narrow.
  fontman->VCentredText(cv, extraBox.Left, listTop - gp(10), withExtrawidth ? "\u25C4" : "\u25BA");
  cv.Font.setName(programFace());
}
