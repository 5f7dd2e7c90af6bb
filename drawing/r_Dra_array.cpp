// TgobArray: the drawing as a container: slots of objects (bottom first), attribute columns kept
// in step with every object's values, bounds, the settings text and embedded and attached files.
// Invariants: (1) each object's `index` is its slot, except after Exchange and add(g, index);
// (2) a slot frees its object only when the drawing made it (`own`): objects handed in stay
// their owner's; (3) addColumn and insertColumn leave one value line per column.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TQYini.h"
#include "core/Ttrig.h"
#include "core/Tview.h"
#include "drawing/r_Dra.h"
#include "drawing/r_Dra_internal.h"
#include "geometry/r_Geom.h"
#include "platform/files.h"
#include "storage/r_Data.h"

// ================================================================ TfileList

int32_t TfileList::add(const std::string& path, std::unique_ptr<TfileImage> image) {
  a.push_back({path, std::move(image)});
  return count() - 1;
}

void TfileList::remove(int32_t index) {
  if (index < 0 || index >= count()) return;
  dra::removeQuietly(a[static_cast<size_t>(index)].path);
  a.erase(a.begin() + index);
}

void TfileList::clear() {
  for (auto& e : a) dra::removeQuietly(e.path);
  a.clear();
}

int32_t TfileList::indexOfOriginal(const std::string& original) const {
  for (int32_t i = 0; i < count(); ++i)
    if (a[static_cast<size_t>(i)].image && a[static_cast<size_t>(i)].image->original == original) return i;
  return -1;
}

// ================================================================ creation and freeing

TgobArray::TgobArray() = default;

// The destructor runs clear() inside a procedure scope, so a failure while freeing objects, the
// settings file, attachments or columns is reported against this step marker.
TgobArray::~TgobArray() {
  TprocScope proc(*this, "destroy");
  seterr("a");  // a: objects, settings, files and columns
  clear();
}

static_assert(alignof(Tgob) >= 2, "a slot keeps its ownership flag in bit 0 of the address");

// A slot owns its object only when `own` is set; handed-in objects are only forgotten. Resetting
// to an empty Slot afterwards keeps the freed pointer from being reached or deleted twice.
void TgobArray::freeSlot(Slot& s) {
  if (s.own()) delete s.g();
  s = Slot();
}

// Returns the drawing to its starting state: no objects, zero bounds, no projection, version 3.0,
// no hits, no embedded files (their copies are removed from disk), no settings file and no
// columns.
void TgobArray::clear() {
  clearObjects();
  x1 = y1 = x2 = y2 = 0;
  projectionDef.clear();
  version = 3.0;
  fhits.clear();
  fileList.clear();
  if (fini) {
    fini->changed = false;  // a temporary file: nothing to keep
    fini.reset();
    dra::removeQuietly(finiFile);
    finiFile.clear();
  }
  fcolumns.reset();
}

// Frees every owned object and empties the slot list; it marks the drawing changed, so onChanged
// fires.
void TgobArray::clearObjects() {
  for (auto& s : a) freeSlot(s);
  a.clear();
  setChanged(true);
}

// Frees the objects but keeps the slot count, leaving empty slots that getItem can fill again
// through onGetItem.
void TgobArray::clearObjectsButNotArray() {
  for (auto& s : a) freeSlot(s);
  setChanged(true);
}

// A negative length becomes 0. Slots past the new length are freed before the resize drops them,
// and growing adds empty slots.
void TgobArray::setlengthOfArray(int32_t value) {
  value = std::max(value, 0);
  for (int32_t i = value; i < count(); ++i) freeSlot(a[static_cast<size_t>(i)]);
  a.resize(static_cast<size_t>(value));
}

void TgobArray::setChanged(bool value) {
  fchanged = value;
  if (value && onChanged) onChanged(this);
}

// ================================================================ objects

Tgob* TgobArray::slot(int32_t index) const { return validIndex(index) ? a[static_cast<size_t>(index)].g() : nullptr; }

bool TgobArray::ownsItem(int32_t index) const { return validIndex(index) && a[static_cast<size_t>(index)].own(); }

// Fills a missing object on demand: the handler reads pendingIndex to learn which slot to fill.
// The result can still be null if the handler fills nothing.
Tgob* TgobArray::getItem(int32_t index) {
  if (!validIndex(index)) return nullptr;
  if (!a[static_cast<size_t>(index)].g() && onGetItem) {
    pendingIndex = index;
    onGetItem(this);
  }
  return slot(index);
}

// Indexes past the end grow the array, with empty slots in between. Putting the same pointer back
// only changes its ownership flag and does not free it.
void TgobArray::putSlot(int32_t index, Tgob* g, bool own) {
  if (index >= count()) a.resize(static_cast<size_t>(index) + 1);
  Slot& s = a[static_cast<size_t>(index)];
  if (s.g() != g) freeSlot(s);  // an object of ours replaced would be lost
  s = Slot(g, own);
}

// A negative index appends. The new object's uid and index both start as its slot number, for
// example 7 for the eighth slot. When a column has a non-empty default, the object gets one
// default per column; otherwise it gets n empty values.
int32_t TgobArray::create(int32_t index) {
  if (index < 0) index = count();
  auto g = std::make_unique<Tgob>();
  g->uid = static_cast<uint32_t>(index);
  g->index = static_cast<uint32_t>(index);
  g->g = this;
  if (fcolumns && fcolumns->count() > 0) {
    const int32_t n = fcolumns->count();
    bool plain = true;  // every default empty, as in a drawing read from a file
    for (int32_t c = 0; c < n && plain; ++c) plain = fcolumns->item(c)->deflt.empty();
    if (plain) {
      g->fdataList.setCount(n);
    } else {
      std::vector<std::string> defaults;
      defaults.reserve(static_cast<size_t>(n));
      for (int32_t c = 0; c < n; ++c) defaults.push_back(fcolumns->item(c)->deflt);
      g->fdataList.assign(defaults);
    }
  }
  putSlot(index, g.release(), true);
  return index;
}

int32_t TgobArray::add() { return add(-1); }

// Unlike create, this fires onAdd and marks the drawing changed, so callers who build objects
// should go through add.
int32_t TgobArray::add(int32_t index) {
  int32_t i = create(index);
  if (onAdd) onAdd(slot(i));
  setChanged(true);
  return i;
}

int32_t TgobArray::add(int32_t obType, const Txyvalues& xy) {
  return add(-1, obType, TpolyXyValues{xy});
}

// A point's bounds are the point itself, so no line bounds are computed here.
int32_t TgobArray::addPoint(double x, double y) {
  int32_t i = create(-1);
  Tgob& g = *slot(i);
  g.setType(o_point);
  g.xy = TpolyXyValues{{{x, y}}};
  g.x1 = g.x2 = x;
  g.y1 = g.y2 = y;
  if (onAdd) onAdd(&g);
  setChanged(true);
  return i;
}

int32_t TgobArray::add(int32_t obType, const TpolyXyValues& xy) { return add(-1, obType, xy); }

int32_t TgobArray::add(int32_t index, int32_t obType, const TpolyXyValues& xy) {
  return add(index, obType, TpolyXyValues(xy));
}

// The bounds are measured from xy before it is moved into the object, because xy is empty once
// moved.
int32_t TgobArray::add(int32_t index, int32_t obType, TpolyXyValues&& xy) {
  int32_t i = create(index);
  Tgob& g = *slot(i);
  g.setType(obType);
  createLineman().bounds(g.x1, g.y1, g.x2, g.y2, xy);
  g.xy = std::move(xy);
  if (onAdd) onAdd(&g);
  setChanged(true);
  return i;
}

// The object stays its caller's (own = false). Its back pointer to this drawing is set only when
// parentOwned is true.
int32_t TgobArray::add(Tgob* g) {
  if (!g) return -1;
  int32_t i = count();
  a.push_back(Slot(g, false));
  g->index = static_cast<uint32_t>(i);
  g->uid = static_cast<uint32_t>(i);
  if (parentOwned) g->g = this;
  setChanged(true);
  return i;
}

// Only an existing slot can be replaced: this call neither grows the array, renumbers the object,
// fires onAdd nor marks a change.
int32_t TgobArray::add(Tgob* g, int32_t index) {
  if (!validIndex(index)) return -1;
  putSlot(index, g, false);
  return index;
}

// Makes each object's index match its slot from `from` to the end; empty slots are skipped and a
// negative start counts from 0.
void TgobArray::renumberFrom(int32_t from) {
  for (int32_t i = std::max(from, 0); i < count(); ++i)
    if (Tgob* g = a[static_cast<size_t>(i)].g()) g->index = static_cast<uint32_t>(i);
}

// The index is clamped into 0..count, so an index past the end appends. Objects after the gap are
// renumbered before create fills the gap.
void TgobArray::insert(int32_t index) {
  index = std::clamp(index, 0, count());
  a.insert(a.begin() + index, Slot{});
  renumberFrom(index + 1);
  create(index);
}

// onDelete runs only for owned objects, while pendingIndex still names the slot. The slot is then
// erased and later objects renumbered, so every object above moves down by one.
bool TgobArray::Delete(int32_t index) {
  if (!validIndex(index)) return false;
  Slot& s = a[static_cast<size_t>(index)];
  if (s.g() && s.own()) {
    pendingIndex = index;
    if (onDelete) onDelete(s.g());
    freeSlot(a[static_cast<size_t>(index)]);  // the handler may have moved nothing; read the slot again
  }
  a.erase(a.begin() + index);
  renumberFrom(index);
  setChanged(true);
  return true;
}

// Swaps slots but not the objects' index fields; call renumberFrom afterwards if the index must
// match the slot again.
void TgobArray::Exchange(int32_t index1, int32_t index2) {
  if (!validIndex(index1) || !validIndex(index2)) return;
  std::swap(a[static_cast<size_t>(index1)], a[static_cast<size_t>(index2)]);
  setChanged(true);
}

// Moving 2 to 5 rotates slots 2..5 left by one, so the old 3..5 become 2..4. Moving 5 to 2 rotates
// right. Only slots from the smaller index on are renumbered.
void TgobArray::MoveItem(int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == toIndex || !validIndex(fromIndex) || !validIndex(toIndex)) return;
  auto from = a.begin() + fromIndex, to = a.begin() + toIndex;
  if (fromIndex < toIndex) std::rotate(from, from + 1, to + 1);
  else std::rotate(to, from, from + 1);
  renumberFrom(std::min(fromIndex, toIndex));
  setChanged(true);
}

// Returns the new position of the moved object, the topmost slot. When the index is invalid the
// move is skipped but the value is still returned.
int32_t TgobArray::Bringtotop(int32_t index) {
  MoveItem(index, count() - 1);
  return count() - 1;
}

int32_t TgobArray::SendToBack(int32_t index) {
  MoveItem(index, 0);
  return 0;
}

int32_t TgobArray::UpOne(int32_t index) {
  MoveItem(index, index + 1);
  return index + 1;
}

int32_t TgobArray::BackOne(int32_t index) {
  MoveItem(index, index - 1);
  return index - 1;
}

// Searches only the first min(max, count) slots.
int32_t TgobArray::IndexOf(const Tgob* g, int32_t max) const {
  for (int32_t i = 0; i < std::min(max, count()); ++i)
    if (a[static_cast<size_t>(i)].g() == g) return i;
  return -1;
}

int32_t TgobArray::IndexOf(int32_t uid) const {
  if (uid < 0) return -1;
  for (int32_t i = 0; i < count(); ++i)
    if (const Tgob* g = a[static_cast<size_t>(i)].g(); g && g->uid == static_cast<uint32_t>(uid)) return i;
  return -1;
}

// A parent uid of 0 means no parent. An object whose parent uid is its own uid is not taken as its
// own parent.
int32_t TgobArray::findParent(const Tgob* g) const {
  if (!g || g->parentuid() == 0) return -1;
  for (int32_t i = 0; i < count(); ++i)
    if (const Tgob* p = a[static_cast<size_t>(i)].g(); p && p != g && p->uid == g->parentuid()) return i;
  return -1;
}

// Collects the slot of each object whose parent uid is this object's uid. An object with uid 0 has
// no children, because 0 means "no parent".
bool TgobArray::findChildren(const Tgob* g, TiList& list) const {
  list.clear();
  if (!g || g->uid == 0) return false;
  for (int32_t i = 0; i < count(); ++i)
    if (const Tgob* c = a[static_cast<size_t>(i)].g(); c && c != g && c->parentuid() == g->uid) list.push_back(i);
  return !list.empty();
}

// Negative codes select the caption, id or style number. Codes 0 to 999 select a data column, and
// an object with fewer values does not match. Any other code gives -1 at the first object.
int32_t TgobArray::FindFromDataValue(int32_t col, const std::string& value) {
  for (int32_t i = 0; i < count(); ++i) {
    const Tgob* g = a[static_cast<size_t>(i)].g();
    if (!g) continue;
    if (col == col_caption) {
      if (g->fcaption == value) return i;
    } else if (col == col_id) {
      if (g->fid == value) return i;
    } else if (col == col_stylenum) {
      if (std::to_string(g->styleNumber) == value) return i;
    } else if (col >= 0 && col <= 999) {
      if (col < g->fdataList.count() && g->fdataList[col] == value) return i;
    } else {
      return -1;
    }
  }
  return -1;
}

int32_t TgobArray::FindFromDataValue(const std::string& key, const std::string& value) {
  int32_t col = gobColIndex(*this, key);
  return col == col_none ? -1 : FindFromDataValue(col, value);
}

// Hidden objects are never in view. Otherwise the object's bounding box is tested against the box.
bool TgobArray::inView(int32_t index, const Tview& view) {
  return inView(index, view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TgobArray::inView(int32_t index, double bx1, double by1, double bx2, double by2) {
  const Tgob* g = slot(index);
  if (!g || g->state == gob_hidden) return false;
  return createTrig().BoxesIntersect(g->x1, g->y1, g->x2, g->y2, bx1, by1, bx2, by2);
}

// Sets the cached area to 0 so it is measured again, then lets onChangeArea react.
void TgobArray::ChangeArea(int32_t index) {
  Tgob* g = slot(index);
  if (!g) return;
  TgobXy::Side side = g->xy.side();
  side.area = 0;
  g->xy.setSide(side);
  if (onChangeArea) onChangeArea(g);
}

// ================================================================ columns and values

Tcolumns& TgobArray::columns() {
  // Created on first use, so a drawing without columns carries no column set.
  if (!fcolumns) fcolumns = std::make_unique<Tcolumns>();
  return *fcolumns;
}

int32_t TgobArray::columnCount() const { return fcolumns ? fcolumns->count() : 0; }

int32_t TgobArray::columnIndexOf(const std::string& name) const { return fcolumns ? fcolumns->indexOf(name) : -1; }

const Tcolumn* TgobArray::column(int32_t index) const { return fcolumns ? fcolumns->item(index) : nullptr; }

// Each object's value list is first set to the old column count, truncated or padded, and then
// gets the default. A list longer than its columns therefore loses the extra values. Returns the
// new column's position.
int32_t TgobArray::addColumn(const std::string& name, const std::string& deflt, int32_t ftType, int32_t decplaces) {
  int32_t k = columnCount();
  Tcolumn* c = columns().Add(ftType, name);
  c->decplaces = decplaces;
  if (!deflt.empty()) c->deflt = deflt;
  for (auto& s : a) {
    if (!s.g()) continue;
    TdataList& d = s.g()->fdataList;
    d.setCount(k);
    d.add(deflt);
  }
  setChanged(true);
  return k;
}

// A negative index appends through addColumn, and an index past the end is clamped to the end.
// Value lists are set to the old count before the default is inserted, the same as in addColumn.
void TgobArray::insertColumn(int32_t index, const std::string& name, const std::string& deflt, int32_t ftType,
                             int32_t decplaces) {
  if (index < 0) {
    addColumn(name, deflt, ftType);
    return;
  }
  index = std::min(index, columnCount());
  Tcolumn* c = columns().Insert(index, ftType);
  c->name = name;
  c->deflt = deflt;
  c->decplaces = decplaces;
  const int32_t n = columnCount();
  for (auto& s : a) {
    if (!s.g()) continue;
    TdataList& d = s.g()->fdataList;
    d.setCount(n - 1);
    d.insert(index, deflt);
  }
  setChanged(true);
}

// Removes the column and the value at that position from every object, so later values move down
// one and stay in line with their columns.
void TgobArray::DeleteColumn(int32_t index) {
  if (index < 0 || index >= columnCount()) return;
  fcolumns->Delete(index);
  for (auto& s : a)
    if (s.g()) s.g()->fdataList.remove(index);
  setChanged(true);
}

// The positions are sorted in descending order and duplicates dropped. Removing from the highest
// down keeps the lower positions valid; for {1, 3}, 3 is removed first, then 1.
void TgobArray::DeleteColumns(const TiList& cols) {
  if (cols.empty()) return;
  TiList down = cols;
  std::sort(down.begin(), down.end(), std::greater<>());
  down.erase(std::unique(down.begin(), down.end()), down.end());
  for (auto& s : a) {
    if (!s.g()) continue;
    for (int32_t c : down) s.g()->fdataList.remove(c);
  }
  for (int32_t c : down)
    if (c >= 0 && c < columnCount()) fcolumns->Delete(c);
}

void TgobArray::DeleteAllColumns() {
  if (fcolumns) fcolumns->clear();
  for (auto& s : a)
    if (s.g()) s.g()->fdataList.clear();
  setChanged(true);
}

// Short value lists are padded so both positions exist. Swapping columns 1 and 4 pads a 2-value
// list to 5 before its values are swapped.
void TgobArray::swapColumns(int32_t indexA, int32_t indexB) {
  if (indexA < 0 || indexB < 0 || indexA >= columnCount() || indexB >= columnCount()) return;
  fcolumns->Swap(indexA, indexB);
  const int32_t need = std::max(indexA, indexB) + 1;
  for (auto& s : a) {
    if (!s.g()) continue;
    TdataList& d = s.g()->fdataList;
    if (d.count() < need) d.setCount(need);
    d.swap(indexA, indexB);
  }
  setChanged(true);
}

// Only column definitions are copied. The objects' values are left as they are.
void TgobArray::inheritColumns(TgobArray& source) { columns().assign(source.columns()); }

// ================================================================ bounds

void TgobArray::updateBounds(bool excludeNegative) {
  // First compacts the array by dropping empty slots and renumbering from the first gap. Later
  // steps read every slot's object without a null check and depend on this.
  if (ignoreUpdateBounds) return;
  x1 = y1 = x2 = y2 = 0;
  if (a.empty()) return;
  auto firstEmpty = std::find_if(a.begin(), a.end(), [](const Slot& s) { return !s.g(); });
  if (firstEmpty != a.end()) {
    const int32_t from = static_cast<int32_t>(firstEmpty - a.begin());
    a.erase(std::remove_if(firstEmpty, a.end(), [](const Slot& s) { return !s.g(); }), a.end());
    renumberFrom(from);
  }
  bool first = true;
  for (int32_t i = count() - 1; i >= 0; --i) {
    const Tgob& g = *a[static_cast<size_t>(i)].g();
    // With excludeNegative, an object counts only if both x1 and y1 are greater than 0. Objects
    // without points never count. If no object counts, the bounds stay 0.
    if (excludeNegative && !(g.x1 > 0 && g.y1 > 0)) continue;
    if (g.xy.empty() || g.xy[0].empty()) continue;
    if (first) {
      x1 = g.x1;
      y1 = g.y1;
      x2 = g.x2;
      y2 = g.y2;
      first = false;
      continue;
    }
    x1 = std::min(x1, g.x1);
    y1 = std::min(y1, g.y1);
    x2 = std::max(x2, g.x2);
    y2 = std::max(y2, g.y2);
  }
}

// Each object's own bounds are measured again before the drawing's bounds are taken from them.
void TgobArray::repairBounds() {
  for (auto& s : a)
    if (s.g()) s.g()->updateBounds(true);
  updateBounds();
}

// ================================================================ settings and files

TQYini& TgobArray::ini() {
  // The settings live in a temporary file that is made on first access; clear() deletes it again.
  if (!fini) {
    finiFile = os->tempfilename("ini");
    fini = std::make_unique<TQYini>(finiFile);
  }
  return *fini;
}

namespace {
// The file list of the drawing (index < 0) or of an object; nil for an object without one.
TfileList* filesOf(TgobArray& d, int32_t index) {
  // A negative index selects the drawing's own list. An object without detail gives nil, even
  // though FindOrAddFile can give it a list.
  if (index < 0) return &d.fileList;
  Tgob* g = d.slot(index);
  return g && g->hasDetail() ? g->editDetail().attachments.get() : nullptr;
}

bool readable(const std::string& filename) {
  if (!platform::isFile(filename)) return false;
  int fd = platform::openRead(filename);
  if (fd < 0) return false;
  platform::closeFile(fd);
  return true;
}
}  // namespace

int32_t TgobArray::FindFile(int32_t index, const std::string& filename) {
  const TfileList* list = filesOf(*this, index);
  return list ? list->indexOfOriginal(filename) : -1;
}

// Step markers: a list, b read the file, c copy it.
std::string TgobArray::FindOrAddFile(int32_t index, const std::string& filename, bool updateIfExists) {
  TprocScope proc(*this, "FindOrAddFile");
  seterr("a");
  TfileList* list = filesOf(*this, index);
  Tgob* owner = index < 0 ? nullptr : slot(index);
  if (!list && !owner) {
    log("FindOrAddFile: no object " + std::to_string(index) + " for " + filename);
    return "";
  }
  if (list) {
    int32_t i = list->indexOfOriginal(filename);
    if (i >= 0) {
      if (updateIfExists) {
        // Re-copying over the stored copy keeps its path, so references to it stay valid; only the
        // recorded size is updated.
        if (os->copyfile(filename, list->path(i))) list->image(i).size = static_cast<uint32_t>(os->getfilesize(filename));
        else log("FindOrAddFile: cannot copy " + filename + " again");
      }
      return list->path(i);
    }
  }
  seterr("b");
  // The file must both exist and open for reading before any copy is made, and nothing is added
  // otherwise.
  if (!readable(filename)) {
    log("FindOrAddFile: cannot read " + filename + "; nothing added");
    return "";
  }
  seterr("c");
  std::string ext = TosFiles::ExtractFileExt(filename);
  // The copy keeps the original's extension, or takes "tmp" when there is none, so it can be
  // opened by type.
  std::string copy = os->tempfilename(ext.empty() ? "tmp" : ext);
  if (copy.empty() || !os->copyfile(filename, copy)) {
    // A failed copy may leave a partial file, so it is removed before returning the empty path.
    dra::removeQuietly(copy);
    log("FindOrAddFile: cannot copy " + filename + "; nothing added");
    return "";
  }
  auto image = std::make_unique<TfileImage>();
  image->original = filename;
  image->size = static_cast<uint32_t>(os->getfilesize(filename));
  // An object is given its attachment list only when its first file is added.
  if (!list) {
    owner->editDetail().attachments = std::make_unique<TfileList>();
    list = owner->editDetail().attachments.get();
  }
  list->add(copy, std::move(image));
  setChanged(true);
  return copy;
}

// Removes the stored copy from disk together with the entry, matched by the original file name.
void TgobArray::deleteAttachment(int32_t index, const std::string& filename) {
  TfileList* list = filesOf(*this, index);
  if (!list) return;
  int32_t i = list->indexOfOriginal(filename);
  if (i < 0) return;
  list->remove(i);
  setChanged(true);
}

// Lists the original file names, not the stored copies, and returns false when there are none.
bool TgobArray::ListAttachments(int32_t index, TStringList& list) {
  list.clear();
  const TfileList* files = filesOf(*this, index);
  if (!files) return false;
  for (int32_t i = 0; i < files->count(); ++i) list.add(files->image(i).original);
  return list.count() > 0;
}
