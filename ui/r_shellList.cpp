// The picker's folder list of r_shellList.h. A folder is read with readdir; the hook sees each
// name first and only what it keeps is stat'ed, so a large folder with a filter stays quick. An
// item that vanishes between the two is left out; links are followed one step, never walked.
#include "ui/r_shellList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/canvas.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"

using namespace platform;
using namespace controlset;

namespace {
// Inset of the item area on every side; it matches the one-pixel frame that Paint draws round the
// whole control.
constexpr int kEdge = 1;

// Folders first, then by name without regard to ASCII case, then by bytes.
bool before(const TshellItem& a, const TshellItem& b) {
  // A folder sorts before any file whatever the names: with a.folder true and b.folder false the
  // result is true.
  if (a.folder != b.folder) return a.folder;
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    // Each byte goes through unsigned char before tolower, so bytes of 0x80 and above never reach
    // it as negative values. Only ASCII letters fold: "apple" sorts before "Banana" because 'a' <
    // 'b', although in plain bytes 'B' (0x42) comes before 'a' (0x61).
    const unsigned char ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a.name[i])));
    const unsigned char cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b.name[i])));
    if (ca != cb) return ca < cb;
  }
  // When one name equals the start of the other apart from case, the shorter comes first: "Map"
  // before "maps".
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  // Names equal apart from case fall back to byte order, so they still get a fixed order: "MAP"
  // before "map" because 'M' (0x4D) < 'm' (0x6D).
  return a.name < b.name;
}

std::string sizeText(const TshellItem& it) {
  // Folders show an empty size cell.
  if (it.folder) return {};
  // Sizes round up to whole kilobytes: 0 bytes gives 0 KB, 1 byte gives 1 KB, 1024 gives 1 KB and
  // 1025 gives 2 KB.
  const int64_t kb = (it.size + 1023) / 1024;
  std::string digits = std::to_string(kb);
  const std::string sep = localeThousandSeparator();
  // The separator goes in every three digits, counting from the right, so an insertion never moves
  // a place still to come: "1234567" gets it at 4, then at 1, giving "1,234,567" when the
  // separator is ",".
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), sep);
  return digits + " KB";
}

std::string dateText(TDateTime t) {
  // A zero time stands for no date and leaves the cell empty.
  if (t == 0) return {};
  const DateParts p = decodeDateTime(t);
  char buf[40];
  // Year-month-day hour:minute in the same order whatever the locale; 40 bytes hold any five int
  // fields in this format.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
  return buf;
}
}  // namespace

std::string shellDisplayName(const std::string& name) {
  std::string s = validUtf8(name);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) out += "\xEF\xBF\xBD";
    else out += c;
  }
  return out;
}

TShellListView::TShellListView(TWinControl* owner) : TQYcontrol(owner) {
  Color = clWhite;
  colour = static_cast<int32_t>(clWhite);
  TabStop = true;
  fitemHeight = gp(18);
  // The bar counts rows, not pixels: its position is the index of the top row, and OnChange passes
  // it straight to setTopIndex.
  fbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Vertical);
  fbar->Hide();
  fbar->OnChange = [this](TScrollBar* b) { setTopIndex(b->Position()); };
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) { mouseDown(b, s, x, y); };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState s) { keyDown(key, s); };
  OnResize = [this](TWinControl*) { updateBar(); };
}

TShellListView::~TShellListView() = default;

// ---- the folder ---------------------------------------------------------------------------------

bool TShellListView::setRoot(const std::string& folder) {
  // The root is stored even when the folder cannot be opened, so Refresh tries the same folder
  // again. Items, selection, anchor and scroll are all reset before reading.
  froot = folder;
  fitems.clear();
  fitemIndex = fanchor = -1;
  ftop = 0;
  const std::string dir = withSlash(folder);
  DIR* d = opendir(dir.c_str());
  // The return value only reports whether the folder could be opened. An unreadable folder leaves
  // the list empty.
  bool ok = d != nullptr;
  if (d) {
    const int fd = dirfd(d);
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      TshellItem it;
      it.name = name;
      it.display = shellDisplayName(name);
      struct stat st {};
      bool statted = false;
      // A DT_DIR entry is taken as a folder without a stat. Regular files keep folder false, and
      // their stat waits until the hook has kept them.
      if (e->d_type == DT_DIR) {
        it.folder = true;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        // One stat through the link: a link to a folder is a folder; a broken one is left out.
        if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
        statted = true;
        it.folder = S_ISDIR(st.st_mode);
      }
      // The hook sees the name, the display text and the folder flag, but no size or date yet.
      // Setting canAdd to false drops the item before any stat, which keeps large filtered folders
      // quick.
      if (onAddItem) {
        bool canAdd = true;
        onAddItem(this, it, canAdd);
        if (!canAdd) continue;
      }
      // The stat follows links (flag 0). An entry already stat'ed through its link is not stat'ed
      // again.
      if (!statted && fstatat(fd, e->d_name, &st, 0) != 0) continue;  // gone meanwhile
      it.size = it.folder ? 0 : static_cast<int64_t>(st.st_size);
      // Whole seconds of the modification time, moved from UTC to local time by adding the offset
      // in days: an offset of 120 minutes adds 120/1440, about 0.083.
      const TDateTime utc = fromUnixSeconds(static_cast<double>(st.st_mtim.tv_sec));
      it.modified = utc + localOffsetMinutes(utc) / 1440.0;
      fitems.push_back(std::move(it));
    }
    closedir(d);
  }
  // readdir gives entries in no set order, so the list is sorted once after reading: folders
  // first, then by name.
  std::sort(fitems.begin(), fitems.end(), before);
  // fsel runs parallel to fitems, one 0 or 1 per item, and starts with nothing selected.
  fsel.assign(fitems.size(), 0);
  changed();
  return ok;
}

// Rereads the same folder. Selection and scroll position are lost, because setRoot resets them.
bool TShellListView::Refresh() { return setRoot(froot); }

void TShellListView::clear() {
  fitems.clear();
  fsel.clear();
  fitemIndex = fanchor = -1;
  ftop = 0;
  changed();
}

// Calls nest. Each beginUpdate needs one endUpdate, and only the outermost one repaints.
void TShellListView::beginUpdate() { ++fupdating; }

void TShellListView::endUpdate() {
  // An endUpdate without a matching beginUpdate is ignored rather than letting the counter go
  // below zero.
  if (fupdating > 0 && --fupdating == 0) changed();
}

void TShellListView::changed() {
  // While an update is open, both the bar and the repaint wait until the last endUpdate.
  if (fupdating > 0) return;
  updateBar();
  Invalidate();
}

std::string TShellListView::fullPath(int i) const {
  // Out-of-range indexes, including -1 for no item, give an empty path. The path uses the raw disk
  // name, not the display text.
  if (i < 0 || i >= count()) return {};
  return withSlash(froot) + fitems[static_cast<size_t>(i)].name;
}

std::string TShellListView::selectedPath() const { return fullPath(fitemIndex); }

int TShellListView::indexOf(const std::string& name) const {
  // Linear search that compares raw names exactly, so case matters.
  for (int i = 0; i < count(); ++i)
    if (fitems[static_cast<size_t>(i)].name == name) return i;
  return -1;
}

// ---- selection ----------------------------------------------------------------------------------

void TShellListView::setItemIndex(int i) {
  // Any index out of range becomes -1, which clears the selection.
  if (i < -1 || i >= count()) i = -1;
  // Each selected row is repainted as it is cleared, so in multi-select every highlighted row
  // goes.
  for (size_t k = 0; k < fsel.size(); ++k)
    if (fsel[k]) {
      fsel[k] = 0;
      invalidateItem(static_cast<int>(k));
    }
  invalidateItem(fitemIndex);
  // The anchor follows the new item, so a later shift-click extends the range from here.
  fitemIndex = fanchor = i;
  if (i >= 0) fsel[static_cast<size_t>(i)] = 1;
  invalidateItem(i);
}

bool TShellListView::selected(int i) const {
  return i >= 0 && i < count() && static_cast<size_t>(i) < fsel.size() && fsel[static_cast<size_t>(i)] != 0;
}

void TShellListView::setSelected(int i, bool on) {
  if (i < 0 || i >= count()) return;
  // In single-select mode, turning a row on goes through setItemIndex, so at most one row stays
  // selected.
  if (!multiSelect && on) {
    setItemIndex(i);
    return;
  }
  fsel[static_cast<size_t>(i)] = on ? 1 : 0;
  // In single-select mode, turning off the current item also leaves no current item.
  if (!on && i == fitemIndex && !multiSelect) fitemIndex = -1;
  invalidateItem(i);
}

// Counts entries equal to 1; fsel holds only 0 and 1.
int TShellListView::selCount() const { return static_cast<int>(std::count(fsel.begin(), fsel.end(), 1)); }

void TShellListView::clearSelection() { setItemIndex(-1); }

void TShellListView::userSelect(int i, TShiftState s) {
  // A read-only list ignores clicks and keys.
  if (i < 0 || i >= count() || readOnly) return;
  // A shift range clears everything and then selects from the anchor to i inclusive, leaving the
  // anchor where it is. With anchor 2, shift-clicking 5 selects 2..5, and shift-clicking 0
  // afterwards selects 0..2.
  if (multiSelect && (s & ssShift) && fanchor >= 0) {
    for (size_t k = 0; k < fsel.size(); ++k) fsel[k] = 0;
    for (int k = std::min(fanchor, i); k <= std::max(fanchor, i); ++k) fsel[static_cast<size_t>(k)] = 1;
    fitemIndex = i;
    Invalidate();
  } else if (multiSelect && (s & ssCtrl)) {
    // Ctrl toggles the row alone, and that row becomes the current item and the new anchor.
    fsel[static_cast<size_t>(i)] ^= 1;
    invalidateItem(fitemIndex);
    fitemIndex = fanchor = i;
    invalidateItem(i);
  } else {
    setItemIndex(i);
  }
  // The chosen row is scrolled into view first, then onClick fires for each user selection,
  // whether by mouse or by keys.
  makeVisible(i);
  if (onClick) onClick(this);
}

// ---- columns and geometry -----------------------------------------------------------------------

int TShellListView::columnWidth(int c) const { return c >= 0 && c < 4 ? fwidths[c] : 0; }

void TShellListView::setColumnWidth(int c, int w) {
  if (c < 0 || c >= 4) return;
  // Negative widths become 0; Paint skips a column of width 0.
  fwidths[c] = std::max(w, 0);
  Invalidate();
}

TRect TShellListView::viewRect() const {
  // The bar's column is taken off the right only while the bar shows. Right and bottom are clamped
  // so the rectangle never turns inside out: it can only become empty.
  const int right = Width() - kEdge - (fbar->Visible() ? kScrollBar : 0);
  return Rect(kEdge, kEdge, std::max(right, kEdge), std::max(Height() - kEdge, kEdge));
}

// Only whole rows count: a view 100 pixels high with 18-pixel rows holds 5.
int TShellListView::itemsInView() const { return viewRect().height() / std::max(fitemHeight, 1); }

void TShellListView::setTopIndex(int v) {
  // The top is capped so that the last page stays full: with 20 items and 5 in view, the top can
  // be at most 15.
  const int maxTop = std::max(0, count() - std::max(itemsInView(), 1));
  v = std::clamp(v, 0, maxTop);
  if (v == ftop) return;
  ftop = v;
  // The bar is kept at the same position, so a scroll by wheel or keys also moves it.
  fbar->SetPosition(ftop);
  Invalidate();
}

// Pixels become whole rows, truncated toward zero, so a dy smaller than one row does not scroll.
void TShellListView::scrollBy(int dy) { setTopIndex(ftop + dy / std::max(fitemHeight, 1)); }

void TShellListView::makeVisible(int i) {
  if (i < 0 || i >= count()) return;
  // Scrolls as little as possible. A row above the top becomes the top; a row below the view
  // becomes the last full row. With 5 rows in view and top 0, row 7 makes the top 3, showing rows
  // 3 to 7.
  const int fit = std::max(itemsInView(), 1);
  if (i < ftop) setTopIndex(i);
  else if (i >= ftop + fit) setTopIndex(i - fit + 1);
}

TRect TShellListView::itemRect(int i) const {
  // Rows above the top, or below the view's bottom edge, give an empty rectangle. The last, partly
  // shown row keeps its full height and can reach past the bottom.
  if (i < ftop || i >= count()) return {};
  const TRect v = viewRect();
  const int y = v.Top + (i - ftop) * fitemHeight;
  if (y >= v.Bottom) return {};
  return Rect(v.Left, y, v.Right, y + fitemHeight);
}

int TShellListView::itemAt(int x, int y) const {
  const TRect v = viewRect();
  if (!v.contains(TPoint{x, y})) return -1;
  // The row comes from the distance below the view's top. Points outside the view, or below the
  // last item, give -1.
  const int i = ftop + (y - v.Top) / std::max(fitemHeight, 1);
  return i < count() ? i : -1;
}

void TShellListView::updateBar() {
  const int fit = std::max(itemsInView(), 1);
  // The need is judged on the full inner height rather than on viewRect, because viewRect itself
  // depends on whether the bar shows. Visibility is set first, so the viewRect below already
  // leaves out the bar's column.
  const bool need = count() * fitemHeight > Height() - 2 * kEdge;
  if (need != fbar->Visible()) fbar->SetVisible(need);
  const TRect v = viewRect();
  fbar->SetBounds(v.Right, kEdge, kScrollBar, v.height());
  // The range is one step per item, and the page is the rows in view, so the thumb's length shows
  // the visible share.
  fbar->SetParams(0, std::max(count() - 1, 0), fit);
  fbar->LargeChange = fit;
  // After a resize or a shorter list, the top is pulled back so the last page stays full.
  ftop = std::clamp(ftop, 0, std::max(0, count() - fit));
  fbar->SetPosition(ftop);
}

void TShellListView::invalidateItem(int i) {
  // During an update single rows are not repainted, since the final endUpdate repaints everything.
  // Rows out of view give an empty rectangle and are skipped.
  if (fupdating > 0) return;
  const TRect r = itemRect(i);
  if (!r.isEmpty() && HandleAllocated() && hasDesktop()) desktop().invalidate(Handle(), &r);
}

// ---- painting -----------------------------------------------------------------------------------

void TShellListView::Paint() {
  TCanvas& cv = Canvas();
  // Nothing is drawn without a device context.
  if (!cv.Handle()) return;
  const int W = Width(), H = Height();
  const TRect v = viewRect();
  // Rows wholly outside the clip box are skipped, so repainting one invalidated row does not draw
  // the others.
  const TRect clip = cv.Handle()->clipBox();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontsize > 0 ? fontsize : fontSize());
  cv.Font.setStyle(0);
  cv.Handle()->setBkMode(BkMode::Transparent);
  // When os is null, a fixed selection colour is used.
  const int32_t sel = os ? os->selColour : 0x80503C;
  const TColor back = Color;
  int y = v.Top;
  for (int i = ftop; i < count() && y < v.Bottom; ++i, y += fitemHeight) {
    const TRect row = Rect(v.Left, y, v.Right, std::min(y + fitemHeight, v.Bottom));
    if (row.Bottom <= clip.Top || row.Top >= clip.Bottom) continue;
    const TshellItem& it = fitems[static_cast<size_t>(i)];
    // A read-only list never shows a highlight, even for selected rows.
    const bool isSel = selected(i) && !readOnly;
    cv.Brush.Style = bsSolid;
    // A selection in a disabled list is drawn grey instead of in the selection colour.
    cv.Brush.Color = isSel ? static_cast<TColor>(Enabled() ? sel : 0xC0C0C0) : back;
    cv.FillRect(row);
    cv.Font.Color = isSel ? clWhite : static_cast<TColor>(Enabled() ? fontColour : 0x808080);
    // Each column is cut at its right edge.
    int x = v.Left + gp(4);
    // Every column moves x on by its full width, even when its text is empty, so the later columns
    // keep their places. The text box stops gp(4) short of the next column and never passes the
    // view's right edge.
    auto cell = [&](int width, const std::string& text, bool right) {
      if (width <= 0) return;
      const TRect box = Rect(x, row.Top, std::min(x + width - gp(4), v.Right), row.Bottom);
      x += width;
      if (box.width() <= 0 || text.empty()) return;
      TDeviceContext* dc = cv.Handle();
      // The clip is narrowed to the cell, then restored, so long text cannot run into the next
      // column.
      const int saved = dc->saveDC();
      dc->intersectClipRect(box.Left, box.Top, box.Right, box.Bottom);
      // Right-aligned cells (the size) end at the box's right edge.
      const int tx = right ? box.Right - cv.TextWidth(text) : box.Left;
      if (fontman) fontman->VCentredText(cv, tx, row.Top, row.Top + fitemHeight, text);
      else cv.TextOut(tx, row.Top + (fitemHeight - cv.TextHeight(text)) / 2, text);
      dc->restoreDC(saved);
    };
    cell(fwidths[colName], it.display, false);
    cell(fwidths[colSize], sizeText(it), true);
    // The type column is always empty; it only keeps its width.
    cell(fwidths[colType], {}, false);
    cell(fwidths[colDate], dateText(it.modified), false);
  }
  // The space below the last row gets the background colour.
  if (y < v.Bottom) {
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = back;
    cv.FillRect(Rect(v.Left, y, v.Right, v.Bottom));
  }
  cv.Pen.Width = 1;
  cv.Pen.Color = 0xA0A0A0;
  cv.Brush.Style = bsClear;
  // Drawn with a clear brush, so only the one-pixel frame inside the edge is painted.
  cv.Rectangle(0, 0, W, H);
  cv.Brush.Style = bsSolid;
  if (holdsFocus(*this)) focusFrame(cv, W, H);
}

// ---- mouse and keys -----------------------------------------------------------------------------

void TShellListView::mouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (!Enabled()) return;
  // Any button takes the focus, but only the left button selects.
  if (HandleAllocated() && hasDesktop()) desktop().setFocus(Handle());
  if (b != mbLeft) return;
  const int i = itemAt(x, y);
  if (i >= 0) userSelect(i, s);
}

void TShellListView::keyDown(int key, TShiftState s) {
  // The page size passed on is one row fewer than the rows in view, but at least 1.
  const int to = navigatedIndex(key, fitemIndex, count(), std::max(itemsInView() - 1, 1));
  // Only Shift is passed on, so keys extend a range but never toggle rows the way Ctrl-click does.
  if (to >= 0 && to != fitemIndex) userSelect(to, s & ssShift);
}

LRESULT TShellListView::WndProc(TMsg& m) {
  // The list scrolls the wheel itself only when no OnMouseWheel handler is set: three rows per
  // notch, against the direction of the delta. A delta of 120 moves the top up three rows. Because
  // the division is whole, a delta smaller than WHEEL_DELTA does not scroll.
  if (m.message == WM_MOUSEWHEEL && !OnMouseWheel) {
    setTopIndex(ftop - GET_WHEEL_DELTA_WPARAM(m.wParam) / WHEEL_DELTA * 3);
    return 1;
  }
  if (m.message == WM_SETFOCUS || m.message == WM_KILLFOCUS) Invalidate();  // the focus frame
  return TQYcontrol::WndProc(m);
}
