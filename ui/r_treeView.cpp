// The read-only tree of r_treeView.h. The shown nodes are one flat row list, rebuilt lazily after
// a change of structure or expansion; painting and hit tests work on rows, so only the rows in
// view cost anything. Text widths are measured once per node and only for shown rows.
// (1) frows holds exactly the nodes whose ancestors are all expanded, in depth-first order
// (2) every node's findex is its place among its siblings
// (3) ftotal counts every node of the tree
#include "ui/r_treeView.h"

#include <algorithm>
#include <utility>

#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/canvas.h"
#include "platform/text.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_controlSet.h"

using namespace platform;
using namespace controlset;

namespace {
// Inset of the view area on every side; viewRect, levelLeft, updateBars and Paint all allow for
// it, so rows and bars never cover the frame drawn at the control's border.
constexpr int kEdge = 1;              // the one-pixel frame
constexpr uint32_t kDoubleClickMs = 500;  // a second press on the same row within this toggles it
constexpr uint32_t kTypeAheadMs = 1000;   // letters typed within this of the last make one search
}  // namespace

// ---- TtreeNode ----------------------------------------------------------------------------------

TtreeNode::TtreeNode(TtreeView* view, TtreeNode* parent, std::string text, int32_t d)
    : data(d), fview(view), fparent(parent), ftext(std::move(text)) {}

// Resetting fwidth makes measure take the width again on next use; the view then drops its cached
// content width, so the horizontal bar follows the new text.
void TtreeNode::setText(const std::string& s) {
  if (s == ftext) return;
  ftext = s;
  fwidth = -1;
  if (fview) fview->nodeTextChanged(this);
}

// Out-of-range indices, negative ones included, give nullptr rather than failing.
TtreeNode* TtreeNode::item(int i) const {
  return i >= 0 && i < count() ? fitems[static_cast<size_t>(i)].get() : nullptr;
}

// Counts ancestors, so a top-level node is level 0. It walks the parent chain on every call, and
// Paint calls it once per drawn row.
int TtreeNode::level() const {
  int l = 0;
  for (const TtreeNode* p = fparent; p; p = p->fparent) ++l;
  return l;
}

// Only this row is repainted: whether a button is drawn depends on this flag, and the row list
// does not.
void TtreeNode::setHasChildren(bool v) {
  if (v == fhasChildren) return;
  fhasChildren = v;
  if (fview) fview->invalidateNode(this);
}

// The chain is gathered from this node up, then read backwards so the root's text comes first. A
// separator goes before every text but the first: root "a", child "b", sep "/" gives "a/b", and an
// empty root text gives "/b".
std::string TtreeNode::path(const std::string& sep) const {
  std::vector<const TtreeNode*> chain;
  for (const TtreeNode* n = this; n; n = n->fparent) chain.push_back(n);
  std::string s;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!s.empty() || it != chain.rbegin()) s += sep;
    s += (*it)->ftext;
  }
  return s;
}

// The walk starts at n's parent, so a node is not its own ancestor, and a null n gives false.
bool TtreeNode::isAncestorOf(const TtreeNode* n) const {
  for (const TtreeNode* p = n ? n->fparent : nullptr; p; p = p->fparent)
    if (p == this) return true;
  return false;
}

// ---- TtreeView: nodes ---------------------------------------------------------------------------

TtreeView::TtreeView(TWinControl* owner) : TQYcontrol(owner) {
  Color = clWhite;
  colour = static_cast<int32_t>(clWhite);
  TabStop = true;
  frowHeight = gp(18);
  // The bars start hidden; updateBars alone decides when they show. If SetPosition reports back
  // through OnChange, the unchanged-value return in setTopRow and setLeftOffset stops the echo.
  fvbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Vertical);
  fvbar->Hide();
  fvbar->OnChange = [this](TScrollBar* b) { setTopRow(b->Position()); };
  fhbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Horizontal);
  fhbar->Hide();
  fhbar->OnChange = [this](TScrollBar* b) { setLeftOffset(b->Position()); };
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) { mouseDown(b, s, x, y); };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState s) { keyDown(key, s); };
  OnResize = [this](TWinControl*) { updateBars(); };
}

TtreeView::~TtreeView() {
  // The owner may be half gone, and a derived tree is: the nodes go without events.
  ftops.clear();
}

TtreeNode* TtreeView::top(int i) const {
  return i >= 0 && i < topCount() ? ftops[static_cast<size_t>(i)].get() : nullptr;
}

// Only siblings at or after the changed place move, so renumbering from there keeps rule (2)
// without touching the earlier ones.
void TtreeView::renumber(std::vector<std::unique_ptr<TtreeNode>>& items, size_t from) {
  for (size_t i = from; i < items.size(); ++i) items[i]->findex = static_cast<int>(i);
}

// Appends as the last child, or as the last top node when parent is null.
TtreeNode* TtreeView::add(TtreeNode* parent, const std::string& text, int32_t d) {
  return insert(parent, parent ? parent->count() : topCount(), text, d);
}

TtreeNode* TtreeView::insert(TtreeNode* parent, int index, const std::string& text, int32_t d) {
  auto& items = parent ? parent->fitems : ftops;
  // Any index is accepted: with 3 siblings, 10 appends at 3 and -2 inserts at 0.
  const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(items.size())));
  auto it = items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<TtreeNode>(this, parent, text, d));
  renumber(items, at);
  // Marking the parent listed means a later expand of it skips onExpanding, because listChildren
  // returns at once for listed nodes.
  if (parent) parent->flisted = true;
  ++ftotal;
  // Only a change among shown rows needs the rows again.
  if (!parent || (parent->fexpanded && shown(parent))) rowsChanged();
  else invalidateNode(parent);
  // The returned pointer stays owned by the tree.
  return it->get();
}

// Each freed node lowers ftotal once, keeping rule (3). Selection and last-click pointers are
// cleared so they never point at a freed node. The handler runs before reset, so it still sees a
// live node. The row list may still hold these nodes; callers follow with rowsChanged so it is
// rebuilt before any row accessor uses it.
void TtreeView::freeNode(std::unique_ptr<TtreeNode>& n) {
  // Children first, so that a handler never meets a child whose parent is gone.
  for (auto& c : n->fitems) freeNode(c);
  n->fitems.clear();
  if (fselected == n.get()) fselected = nullptr;
  if (flastClickNode == n.get()) flastClickNode = nullptr;
  --ftotal;
  doDeletion(n.get());
  n.reset();
}

// findex finds the node without a search; the identity check returns without effect when n is not
// at its recorded place, as for a node of another tree.
void TtreeView::deleteNode(TtreeNode* n) {
  if (!n) return;
  auto& items = n->fparent ? n->fparent->fitems : ftops;
  const size_t at = static_cast<size_t>(n->findex);
  if (at >= items.size() || items[at].get() != n) return;
  // The node is taken out and its siblings renumbered before freeNode, so deletion handlers see a
  // consistent sibling list.
  std::unique_ptr<TtreeNode> gone = std::move(items[at]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
  renumber(items, at);
  freeNode(gone);
  rowsChanged();
}

// Clearing flisted makes the next expand ask onExpanding again; fexpanded goes too, since there
// are no rows under it left to show.
void TtreeView::deleteChildren(TtreeNode* n) {
  if (!n) return;
  for (auto& c : n->fitems) freeNode(c);
  n->fitems.clear();
  n->flisted = false;
  n->fexpanded = false;
  rowsChanged();
}

void TtreeView::clear() {
  for (auto& n : ftops) freeNode(n);
  ftops.clear();
  fselected = nullptr;
  ftotal = 0;
  ftop = 0;
  fleft = 0;
  rowsChanged();
}

// Updates nest: only the outermost endUpdate calls rowsChanged, and until then rowsChanged only
// marks the rows dirty and invalidateNode does nothing.
void TtreeView::beginUpdate() { ++fupdating; }

void TtreeView::endUpdate() {
  // An unmatched endUpdate is ignored. The closing rowsChanged runs even when nothing changed
  // inside the block.
  if (fupdating > 0 && --fupdating == 0) rowsChanged();
}

void TtreeView::nodeTextChanged(TtreeNode* n) {
  fcontentWidth = -1;
  if (fupdating == 0) updateBars();
  invalidateNode(n);
}

// ---- finding ------------------------------------------------------------------------------------

TtreeNode* TtreeView::findChild(TtreeNode* parent, const std::string& text) const {
  // Exact text match among direct children only, first one in sibling order; a null parent
  // searches the top nodes.
  const auto& items = parent ? parent->fitems : ftops;
  for (const auto& c : items)
    if (c->ftext == text) return c.get();
  return nullptr;
}

// Starts among the top nodes; before going down into a node it may list its children, so lazily
// filled levels get asked for without being expanded. An empty list of texts gives nullptr.
TtreeNode* TtreeView::findPath(const std::vector<std::string>& texts, Listing listing) {
  TtreeNode* at = nullptr;
  for (const std::string& t : texts) {
    if (at && listing == Listing::Yes) listChildren(at);
    at = findChild(at, t);
    if (!at) return nullptr;
  }
  return at;
}

// "a/b" with "/" splits into "a" and "b"; "a//b" gives "a", "", "b", and a trailing separator
// gives an empty last text. An empty separator keeps the whole path as one text.
TtreeNode* TtreeView::findPath(const std::string& path, const std::string& sep, Listing listing) {
  std::vector<std::string> texts;
  if (sep.empty()) {
    texts.push_back(path);
  } else {
    size_t from = 0;
    for (;;) {
      const size_t at = path.find(sep, from);
      texts.push_back(path.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + sep.size();
    }
  }
  return findPath(texts, listing);
}

// ---- expanding ----------------------------------------------------------------------------------

void TtreeView::listChildren(TtreeNode* n) {
  if (!n || n->flisted) return;
  // Marked listed before the handler runs, so a handler that adds children or calls listChildren
  // on n again does not re-enter onExpanding.
  n->flisted = true;
  if (n->fhasChildren) {
    // The update block folds every add the handler makes into one row rebuild.
    beginUpdate();
    doExpanding(n);
    endUpdate();
  }
  // A node that reported children but got none loses its button. The flag is set directly, so no
  // repaint happens here; expand repaints the row.
  if (n->fitems.empty()) n->fhasChildren = false;
}

void TtreeView::doExpanding(TtreeNode* n) {
  if (onExpanding) onExpanding(this, n);
}

void TtreeView::doDeletion(TtreeNode* n) {
  if (onDeletion) onDeletion(this, n);
}

void TtreeView::expand(TtreeNode* n) {
  if (!n || n->fexpanded) return;
  listChildren(n);
  if (n->fitems.empty()) {
    invalidateNode(n);  // its button goes
    return;
  }
  // Set only when there are children, so a node with none never counts as expanded.
  n->fexpanded = true;
  rowsChanged();
}

void TtreeView::collapse(TtreeNode* n) {
  if (!n || !n->fexpanded) return;
  n->fexpanded = false;
  // A selection inside the closed branch moves onto n, so the selected node stays shown; no
  // onChange fires here, and userCollapse reports it.
  if (fselected && n->isAncestorOf(fselected)) fselected = n;
  rowsChanged();
}

void TtreeView::toggle(TtreeNode* n) {
  if (!n) return;
  if (n->fexpanded) collapse(n);
  else expand(n);
}

// Visits top nodes and their children with an explicit stack, last sibling first. Children are
// pushed after f runs, so children that f creates are visited too.
void TtreeView::forEachNode(const std::function<void(TtreeNode*)>& f) {
  std::vector<TtreeNode*> stack;
  for (auto& t : ftops) stack.push_back(t.get());
  while (!stack.empty()) {
    TtreeNode* n = stack.back();
    stack.pop_back();
    f(n);
    for (auto& c : n->fitems) stack.push_back(c.get());
  }
}

void TtreeView::expandAll() {
  beginUpdate();
  // Because forEachNode pushes children after expand has listed them, every lazily filled level
  // gets loaded, not just the ones already known.
  forEachNode([this](TtreeNode* n) { expand(n); });
  endUpdate();
}

void TtreeView::collapseAll() {
  beginUpdate();
  // Flags are cleared directly, so no handler runs and no per-node repaint happens.
  forEachNode([](TtreeNode* n) { n->fexpanded = false; });
  if (fselected)
    while (fselected->fparent) fselected = fselected->fparent;
  ftop = 0;
  endUpdate();
}

void TtreeView::makeVisible(TtreeNode* n) {
  if (!n) return;
  beginUpdate();
  // Ancestors are expanded in one update block, so rowOf below sees the final rows.
  for (TtreeNode* p = n->fparent; p; p = p->fparent) expand(p);
  endUpdate();
  const int r = rowOf(n);
  if (r < 0) return;
  // Scrolls the least needed: with 10 rows in view, ftop 0 and the node at row 15, the top becomes
  // 6 and the node is the last row in view. With fewer than one whole row in view, the node goes
  // to the top.
  const int fit = std::max(rowsInView(), 1);
  if (r < ftop) setTopRow(r);
  else if (r >= ftop + fit) setTopRow(r - fit + 1);
}

// ---- selection ----------------------------------------------------------------------------------

void TtreeView::setSelected(TtreeNode* n) {
  // Selecting in code fires no onChange; only userSelect reports a change.
  if (n == fselected) {
    makeVisible(n);
    return;
  }
  invalidateNode(fselected);
  fselected = n;
  makeVisible(n);
  invalidateNode(n);
}

void TtreeView::userSelect(TtreeNode* n) {
  // Null or the already selected node gives no selection change and no event.
  if (!n || n == fselected) return;
  setSelected(n);
  if (onChange) onChange(this, n);
}

// ---- rows and geometry --------------------------------------------------------------------------

void TtreeView::rowsChanged() {
  frowsDirty = true;
  // The widest shown text depends on which rows are shown, so the cached width is dropped with the
  // rows.
  fcontentWidth = -1;
  if (fupdating > 0) return;
  updateBars();
  Invalidate();
}

void TtreeView::appendRows(TtreeNode* start) {
  // Depth first without recursion: folder trees may be deep.
  std::vector<TtreeNode*> stack{start};
  while (!stack.empty()) {
    TtreeNode* n = stack.back();
    stack.pop_back();
    frows.push_back(n);
    if (!n->fexpanded) continue;
    // Children are pushed last to first, so the first child pops next: rows come out in screen
    // order, as rule (1) needs.
    for (auto it = n->fitems.rbegin(); it != n->fitems.rend(); ++it) stack.push_back(it->get());
  }
}

void TtreeView::rebuildRows() {
  if (!frowsDirty) return;
  frowsDirty = false;
  frows.clear();
  for (auto& t : ftops) appendRows(t.get());
  // Each shown node keeps its row number so rowOf needs no search. Hidden nodes keep a stale
  // number, which is why rowOf checks shown first.
  for (size_t i = 0; i < frows.size(); ++i) frows[i]->frow = static_cast<int>(i);
}

int TtreeView::rowCount() {
  rebuildRows();
  return static_cast<int>(frows.size());
}

TtreeNode* TtreeView::rowNode(int row) {
  rebuildRows();
  return row >= 0 && row < static_cast<int>(frows.size()) ? frows[static_cast<size_t>(row)] : nullptr;
}

// Walks every ancestor; a top-level node is always shown and null never is.
bool TtreeView::shown(const TtreeNode* n) {
  for (const TtreeNode* p = n ? n->fparent : nullptr; p; p = p->fparent)
    if (!p->fexpanded) return false;
  return n != nullptr;
}

int TtreeView::rowOf(const TtreeNode* n) {
  if (!shown(n)) return -1;
  rebuildRows();
  return n->frow;
}

// The area inside the frame less any visible bar; the max keeps its width and height from going
// negative on a tiny control.
TRect TtreeView::viewRect() const {
  const int right = Width() - kEdge - (fvbar->Visible() ? kScrollBar : 0);
  const int bottom = Height() - kEdge - (fhbar->Visible() ? kScrollBar : 0);
  return Rect(kEdge, kEdge, std::max(right, kEdge), std::max(bottom, kEdge));
}

// Counts whole rows only: a view 98 high with rows of 18 holds 5, and the partly shown sixth is
// not counted.
int TtreeView::rowsInView() const { return viewRect().height() / std::max(frowHeight, 1); }

void TtreeView::setRowHeight(int v) {
  frowHeight = std::max(v, 1);
  rowsChanged();
}

void TtreeView::setTopRow(int v) {
  // With 20 rows and 5 in view the top can go no lower than 15, so the last row stays at the
  // bottom.
  const int maxTop = std::max(0, rowCount() - std::max(rowsInView(), 1));
  v = std::clamp(v, 0, maxTop);
  if (v == ftop) return;
  ftop = v;
  fvbar->SetPosition(ftop);
  Invalidate();
}

void TtreeView::setLeftOffset(int v) {
  // The largest offset brings the right end of the widest shown text to the right edge of the
  // view.
  const int maxLeft = std::max(0, contentWidth() - viewRect().width());
  v = std::clamp(v, 0, maxLeft);
  if (v == fleft) return;
  fleft = v;
  fhbar->SetPosition(fleft);
  Invalidate();
}

// An indent of zero or less falls back to the default.
int TtreeView::indentPx() const { return indent > 0 ? indent : gp(16); }

// Left of the button column for a depth, moved by the horizontal scroll; each level sits one
// indent right of its parent's.
int TtreeView::levelLeft(int level) const { return kEdge + gp(2) + level * indentPx() - fleft; }

int TtreeView::imageSpace(const TtreeNode* n) const {
  // A negative or out-of-range index or a null image gives 0, so the text then follows the button
  // column directly.
  if (!n || n->imageIndex < 0 || n->imageIndex >= static_cast<int>(images.size()) || !images[static_cast<size_t>(n->imageIndex)])
    return 0;
  return images[static_cast<size_t>(n->imageIndex)]->Width() + gp(3);
}

int TtreeView::textLeft(const TtreeNode* n) const {
  return n ? levelLeft(n->level()) + indentPx() + imageSpace(n) : 0;
}

TRect TtreeView::nodeRect(TtreeNode* n) {
  // A hidden node gives -1, which is below any ftop, so it also gets an empty rect.
  const int r = rowOf(n);
  if (r < ftop) return {};
  const TRect v = viewRect();
  const int y = v.Top + (r - ftop) * frowHeight;
  // A row starting below the view gives an empty rect; one cut by the bottom still gets its full
  // height.
  if (y >= v.Bottom) return {};
  return Rect(v.Left, y, v.Right, y + frowHeight);
}

TRect TtreeView::buttonRect(TtreeNode* n) {
  const TRect row = nodeRect(n);
  if (row.isEmpty()) return {};
  const int x = levelLeft(n->level());
  return Rect(x, row.Top, x + indentPx(), row.Bottom);
}

// Points on the frame or bars give nullptr, as do points below the last row, because rowNode
// rejects rows past the end.
TtreeNode* TtreeView::nodeAt(int x, int y) {
  const TRect v = viewRect();
  if (!v.contains(TPoint{x, y})) return nullptr;
  return rowNode(ftop + (y - v.Top) / std::max(frowHeight, 1));
}

void TtreeView::setupFont(TCanvas& cv) const {
  cv.Font.setName(programFace());
  // A positive fontsize overrides the program's size.
  cv.Font.setSize(fontsize > 0 ? fontsize : fontSize());
  cv.Font.setStyle(0);
}

int TtreeView::measure(TtreeNode* n) {
  // Measured once and cached until setText resets fwidth, using the same font setup as Paint so
  // widths match what is drawn.
  if (n->fwidth < 0) {
    TCanvas& cv = TQYbutton::backCanvas();
    setupFont(cv);
    n->fwidth = cv.TextWidth(n->ftext);
  }
  return n->fwidth;
}

int TtreeView::contentWidth() {
  rebuildRows();
  if (fcontentWidth >= 0) return fcontentWidth;
  int w = 0;
  // textLeft already subtracts fleft, so adding it back gives a width that does not depend on the
  // scroll; only shown rows are measured.
  for (TtreeNode* n : frows) w = std::max(w, textLeft(n) + fleft + measure(n) + gp(4));
  fcontentWidth = w;
  return w;
}

void TtreeView::updateBars() {
  // Guards re-entry, as when showing a bar resizes the control and OnResize calls back here.
  if (fbarsBusy) return;
  fbarsBusy = true;
  rebuildRows();
  const int rows = static_cast<int>(frows.size());
  const int needW = contentWidth();
  // Each bar takes room from the other's direction: settle in two passes.
  bool vNeed = false, hNeed = false;
  // Pass 1 decides with no bars; pass 2 repeats with the room the other bar takes. Text that fits
  // the full width but not the width left by a needed vertical bar gets a horizontal bar in pass
  // 2.
  for (int pass = 0; pass < 2; ++pass) {
    const int vw = Width() - 2 * kEdge - (vNeed ? kScrollBar : 0);
    const int vh = Height() - 2 * kEdge - (hNeed ? kScrollBar : 0);
    vNeed = rows * frowHeight > vh;
    hNeed = needW > vw;
  }
  if (vNeed != fvbar->Visible()) fvbar->SetVisible(vNeed);
  if (hNeed != fhbar->Visible()) fhbar->SetVisible(hNeed);
  const TRect v = viewRect();
  const int fit = std::max(rowsInView(), 1);
  fvbar->SetBounds(v.Right, kEdge, kScrollBar, v.height());
  fvbar->SetParams(0, std::max(rows - 1, 0), fit);
  fvbar->LargeChange = fit;
  fhbar->SetBounds(kEdge, v.Bottom, v.width(), kScrollBar);
  fhbar->SetParams(0, std::max(needW - 1, 0), std::max(v.width(), 1));
  fhbar->SmallChange = indentPx();
  fhbar->LargeChange = std::max(v.width(), 1);
  // After a resize or shrink the positions are pulled back in range, so the view is never scrolled
  // past the end.
  ftop = std::clamp(ftop, 0, std::max(0, rows - fit));
  fleft = std::clamp(fleft, 0, std::max(0, needW - v.width()));
  fvbar->SetPosition(ftop);
  fhbar->SetPosition(fleft);
  fbarsBusy = false;
}

void TtreeView::invalidateNode(TtreeNode* n) {
  // During an update nothing is repainted by row; endUpdate's rowsChanged repaints everything.
  if (!n || fupdating > 0 || !HandleAllocated() || !hasDesktop()) return;
  const TRect r = nodeRect(n);
  if (!r.isEmpty()) desktop().invalidate(Handle(), &r);
}

// ---- painting -----------------------------------------------------------------------------------

void TtreeView::Paint() {
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  rebuildRows();
  const int W = Width(), H = Height();
  const TRect v = viewRect();
  // Rows outside the area being painted are skipped, so a one-row invalidate costs one row.
  const TRect clip = cv.Handle()->clipBox();
  setupFont(cv);
  cv.Handle()->setBkMode(BkMode::Transparent);
  const int32_t sel = selectColour >= 0 ? selectColour : (os ? os->selColour : 0x80503C);
  const int ind = indentPx();
  const bool focused = HandleAllocated() && hasDesktop() && desktop().focus() == Handle();
  // -1 when unfocused; otherwise the selected row, or the top row in view when nothing is
  // selected, matching where keyDown starts.
  const int focusRow = !focused ? -1 : fselected ? rowOf(fselected) : ftop;
  int y = v.Top;
  for (int r = ftop; r < static_cast<int>(frows.size()) && y < v.Bottom; ++r, y += frowHeight) {
    // The last row is cut at the view's bottom so it never paints over the horizontal bar.
    const TRect row = Rect(v.Left, y, v.Right, std::min(y + frowHeight, v.Bottom));
    if (row.Bottom <= clip.Top || row.Top >= clip.Bottom) continue;
    TtreeNode* n = frows[static_cast<size_t>(r)];
    const bool isSel = n == fselected;
    cv.Brush.Style = bsSolid;
    // A disabled tree shows its selection in grey.
    cv.Brush.Color = isSel ? static_cast<TColor>(Enabled() ? sel : 0xC0C0C0) : clWhite;
    cv.FillRect(row);
    const int bx = levelLeft(n->level());
    const int mid = y + frowHeight / 2;
    if (n->hasChildren()) {
      // A small triangle: pointing right when closed, down when open.
      const int s = std::max(ind / 4, 3);
      const int cx = bx + ind / 2;
      cv.Pen.Color = isSel ? static_cast<TColor>(selectFontColour) : TColor(0x606060);
      cv.Brush.Color = cv.Pen.Color;
      if (n->fexpanded) {
        const TPoint tri[] = {{cx - s, mid - s / 2}, {cx + s, mid - s / 2}, {cx, mid + s / 2 + 1}};
        cv.Polygon(tri);
      } else {
        const TPoint tri[] = {{cx - s / 2, mid - s}, {cx - s / 2, mid + s}, {cx + s / 2 + 1, mid}};
        cv.Polygon(tri);
      }
    }
    // The same x that textLeft computes, so measured widths line up with the drawn text.
    int tx = bx + ind;
    if (const int isp = imageSpace(n); isp > 0) {
      const TBitmap* im = images[static_cast<size_t>(n->imageIndex)];
      cv.Draw(tx, mid - im->Height() / 2, *im);
      tx += isp;
    }
    cv.Font.Color = isSel ? static_cast<TColor>(selectFontColour)
                          : (Enabled() ? static_cast<TColor>(fontColour) : TColor(0x808080));
    if (fontman) fontman->VCentredText(cv, tx, row.Top, row.Top + frowHeight, n->ftext);
    else cv.TextOut(tx, mid - cv.TextHeight(n->ftext) / 2, n->ftext);
    // Runs after the row's text, so the hook can draw over it.
    if (onPostDrawNode) onPostDrawNode(this, n, row, isSel);
    if (r == focusRow) {
      // The keyboard's row, as the lists mark theirs: a focused tree with nothing selected shows
      // where the keys start.
      cv.Pen.Style = psDot;
      cv.Pen.Color = 0x808080;
      cv.Brush.Style = bsClear;
      cv.Rectangle(row.Left, row.Top, row.Right, row.Bottom);
      cv.Brush.Style = bsSolid;
      cv.Pen.Style = psSolid;
    }
  }
  // Clears the area below the last row, which no row painted.
  if (y < v.Bottom) {
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = clWhite;
    cv.FillRect(Rect(v.Left, y, v.Right, v.Bottom));
  }
  // The square between the two bars belongs to neither, so it is filled here.
  if (fvbar->Visible() && fhbar->Visible()) {
    cv.Brush.Color = static_cast<TColor>(dlgColour);
    cv.FillRect(Rect(v.Right, v.Bottom, W - kEdge, H - kEdge));
  }
  cv.Pen.Width = 1;
  cv.Pen.Color = 0xA0A0A0;
  cv.Brush.Style = bsClear;
  // The frame is drawn after the rows, so nothing covers it.
  cv.Rectangle(0, 0, W, H);
  cv.Brush.Style = bsSolid;
  if (focused) focusFrame(cv, W, H);
}

// ---- mouse and keys -----------------------------------------------------------------------------

void TtreeView::userExpand(TtreeNode* n) {
  // onExpanded fires only if the node really opened; a listing that gave no children leaves it
  // closed.
  if (!n || n->fexpanded || !n->hasChildren()) return;
  expand(n);
  if (n->fexpanded && onExpanded) onExpanded(this, n);
}

void TtreeView::userCollapse(TtreeNode* n) {
  if (!n || !n->fexpanded) return;
  TtreeNode* before = fselected;
  collapse(n);
  if (onCollapsed) onCollapsed(this, n);
  // A collapse that hid the selection moved it onto the collapsed node.
  if (fselected != before && onChange) onChange(this, fselected);
}

void TtreeView::userToggle(TtreeNode* n) {
  if (n && n->fexpanded) userCollapse(n);
  else userExpand(n);
}

void TtreeView::mouseDown(TMouseButton b, TShiftState, int x, int y) {
  if (!Enabled()) return;
  // Focus is taken for any button, though only the left one selects or toggles.
  if (HandleAllocated() && hasDesktop()) desktop().setFocus(Handle());
  if (b != mbLeft) return;
  TtreeNode* n = nodeAt(x, y);
  if (!n) return;
  const TRect but = buttonRect(n);
  // A press on the button column toggles without selecting and does not count toward a double
  // click.
  if (n->hasChildren() && x >= but.Left && x < but.Right) {
    userToggle(n);
    return;
  }
  const uint32_t now = hasDesktop() ? desktop().now() : 0;
  // Unsigned subtraction keeps this right across a wrap of the clock: presses at 1000 and 1400 are
  // 400 apart, within 500, so the row toggles.
  const bool twice = flastClickNode == n && now - flastClickAt <= kDoubleClickMs;
  // After a double click the last node is forgotten, so a third quick press starts a new pair.
  flastClickNode = twice ? nullptr : n;
  flastClickAt = now;
  userSelect(n);
  if (onClick) onClick(this);
  if (twice) {
    userToggle(n);
    if (onDblClick) onDblClick(this);
  }
}

void TtreeView::keyDown(int key, TShiftState) {
  if (key == VK_RETURN) {
    if (onReturn) onReturn(this);
    return;
  }
  const int rows = rowCount();
  if (rows == 0) return;
  TtreeNode* n = fselected;
  if (!n && (key == VK_UP || key == VK_DOWN)) {
    // With nothing selected the arrows select the marked row, the top one in view.
    userSelect(rowNode(std::clamp(ftop, 0, rows - 1)));
    return;
  }
  // The page step is one row less than the rows in view, but at least 1; a negative result leaves
  // the key to the switch below.
  if (const int to = navigatedIndex(key, rowOf(n), rows, std::max(rowsInView() - 1, 1)); to >= 0) {
    userSelect(rowNode(to));
    return;
  }
  if (!n) return;
  switch (key) {
    case VK_RIGHT:
      // On an open node Right moves to its first child; on a closed one it tries to open it.
      if (n->fexpanded && !n->fitems.empty()) userSelect(n->fitems.front().get());
      else userExpand(n);
      return;
    case VK_LEFT:
      // On an open node Left closes it; on a closed one it moves to the parent, and a top-level
      // node stays.
      if (n->fexpanded) userCollapse(n);
      else if (n->fparent) userSelect(n->fparent);
      return;
    case VK_ADD: userExpand(n); return;
    case VK_SUBTRACT: userCollapse(n); return;
    default: return;
  }
}

void TtreeView::typed(char32_t c) {
  if (c < 0x20 || c == 0x7F) return;  // control characters are keys, not text
  const uint32_t now = hasDesktop() ? desktop().now() : 0;
  // A pause over one second starts a new search.
  if (now - fsearchAt > kTypeAheadMs) fsearch.clear();
  fsearchAt = now;
  // The time is still recorded, so a leading space extends the search window.
  if (fsearch.empty() && c == U' ') return;  // a space opens no search
  fsearch += fromCodePoint(c);
  const int rows = rowCount();
  if (rows == 0) return;
  // A first letter, or the same letter again and again, moves on to the next row that starts
  // with it; more letters narrow the search from the row found, which stays while it matches.
  const std::u32string typedText = toUtf32(fsearch);
  // "b" then "b" is one letter: the search moves on from the row after the selection, cycling
  // through rows starting with b. "bo" searches from the selected row itself, so it stays while it
  // still matches.
  const bool oneLetter = std::all_of(typedText.begin(), typedText.end(), [&](char32_t t) { return t == typedText[0]; });
  const std::string key = oneLetter ? fromCodePoint(typedText[0]) : fsearch;
  const int at = fselected ? rowOf(fselected) : -1;
  const int from = oneLetter ? at + 1 : std::max(at, 0);
  for (int k = 0; k < rows; ++k) {
    // The modulo wraps past the last row to the first, so every row is tried once.
    TtreeNode* n = rowNode((from + k) % rows);
    const std::string& t = n->text();
    if (beginsWithLetters(t, key)) {
      if (n == fselected) makeVisible(n);
      else userSelect(n);
      return;
    }
  }
}

// One notch of WHEEL_DELTA scrolls 3 rows; integer division means a delta under one notch does not
// scroll.
void TtreeView::wheel(int delta) { setTopRow(ftop - delta / WHEEL_DELTA * 3); }

LRESULT TtreeView::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_MOUSEWHEEL:
      // An OnMouseWheel handler takes precedence: the message goes on to the base control.
      if (OnMouseWheel) break;
      wheel(GET_WHEEL_DELTA_WPARAM(m.wParam));
      return 1;
    case WM_CHAR:
      typed(static_cast<char32_t>(m.wParam));
      // Characters end here and do not reach the base control.
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus marks: the frame, and the dotted one on the selected row (the top row when
      // none is selected).
      Invalidate();
      break;
    default: break;
  }
  return TQYcontrol::WndProc(m);
}
