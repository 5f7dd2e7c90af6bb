// TreadGpKg: GeoPackage layers into drawings. A layer's geometry column and integer primary key
// come from gpkg_geometry_columns and the table's own definition; every name reaches SQL quoted
// and every value bound. Box reads go through the layer's R-tree when it has one and filter the
// rows by their envelopes in any case, so both ways give the same rows.
#include "drawing/r_GeoPackage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/TMemoryStream.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_Data.h"
#include "storage/r_sqlite.h"

namespace {
// The column of `columns` the engine takes as `name`: "Ärger" and "ärger" are two columns to it.
int columnAt(const Tcolumns& columns, const std::string& name) {
  // Linear scan in which the first column that sameSqlName accepts wins, so a later duplicate is
  // never returned.
  for (int i = 0; i < columns.count(); ++i)
    if (const Tcolumn* c = columns.item(i); c && sameSqlName(c->name, name)) return i;
  // No match gives -1, which startRead takes as "not added yet" and getNext takes as "this column
  // is not wanted".
  return -1;
}

constexpr uint32_t kAppGPKG = 0x47504B47, kAppGP10 = 0x47503130, kAppGP11 = 0x47503131;
// noteRefused logs refusals 1 to 20 one line each, then the 21st as a single summary line, and
// then logs nothing more.
constexpr int kRefusalsLogged = 20;  // the log is rewritten per line: a broken file must not flood it
// setname reads the "version" and "data sets" keys from this table. Without the table fversion
// stays 0, so extract and getNext treat qy_ columns as plain attributes.
constexpr const char* kMetadata = "Ombrant_metadata";
// The layer list, in one text for the reader and gpkgLayers so that both give the same order.
constexpr const char* kLayerQuery =
    "SELECT table_name, column_name, geometry_type_name, srs_id FROM gpkg_geometry_columns";

// The object type of a decoded member: point, line or polygon.
int32_t kindOf(int32_t rawType) {
  // The codes are those that geomType gives. Any other code falls to polygon, 0 included, so
  // openLayers handles rawObtype 0 itself.
  switch (rawType) {
    case 1: case 10: return o_point;
    case 2: case 11: return o_line;
    default: return o_polyGon;
  }
}

using Piece = TgpkgPiece;

// Moves the members out of geo, one piece per member. With keepMultipolygon, a raw multipolygon
// (12) stays a single o_multipolygon piece that holds all its polygons.
std::vector<Piece> piecesOf(TgpkgGeometry& geo, int32_t layerObType, bool keepMultipolygon) {
  std::vector<Piece> out;
  if (keepMultipolygon && geo.rawType == 12) {
    Piece p;
    p.type = o_multipolygon;
    p.polys = std::move(geo.members);
    out.push_back(std::move(p));
    return out;
  }
  const int32_t kind = kindOf(geo.rawType);
  // Points on a layer that openLayers marked o_text become text objects; every other layer keeps
  // the member's own kind.
  const int32_t type = kind == o_point && layerObType == o_text ? o_text : kind;
  // An empty member list gives no pieces, and getNext then reads on to the next row.
  for (TpolyXyValues& m : geo.members) {
    Piece p;
    p.type = type;
    p.parts = std::move(m);
    out.push_back(std::move(p));
  }
  return out;
}

// Puts a piece into an object that has no geometry yet.
void givePiece(Tgob& gob, Piece& piece) {
  // The type is set first. A multipolygon's polygons then go to the detail record's polyxy, and
  // every other type's parts go to xy.
  gob.setType(piece.type);
  if (piece.type == o_multipolygon)
    gob.editDetail().polyxy = std::move(piece.polys);
  else
    gob.xy = std::move(piece.parts);
  // Bounds come from the new geometry here; extract's applyProperty may overwrite them afterwards
  // from qy_minx and its kin.
  gob.updateBounds();
}

// Matches "qy_" anywhere in the name, so "my_qy_x" counts; getNext tests for the prefix only.
bool isProperty(const std::string& column) { return column.find("qy_") != std::string::npos; }

// A whole layer is read front to back once: the pages SQLite keeps on the way are not asked for
// again and only add to the memory a big read peaks at. The connection's own size comes back after.
class TscanCache {
 public:
  explicit TscanCache(TliteDB& db) : db_(db), was_(db.getstr("PRAGMA cache_size")) {
    if (!was_.empty()) db_.RawExecSQL("PRAGMA cache_size = -" + std::to_string(kScanCacheKiB));
  }
  // Runs on every exit from the scope, an exception in readLayer included, so the connection's
  // size always comes back.
  ~TscanCache() {
    if (!was_.empty()) db_.RawExecSQL("PRAGMA cache_size = " + was_);
  }
  // Not copyable, since two copies would each restore the size.
  TscanCache(const TscanCache&) = delete;
  TscanCache& operator=(const TscanCache&) = delete;

 private:
  static constexpr int kScanCacheKiB = 128;
  TliteDB& db_;
  // The size as SQLite reported it, kept as text and put back as it was.
  std::string was_;
};
}  // namespace

// One open statement over a layer's rows. names lists its result columns in order, and geomCol is
// the geometry column's index among them (-1 until openRows finds it).
struct TreadGpKg::Query {
  TliteDB* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  int geomCol = -1;
  std::vector<std::string> names;
  // Finishing in the destructor means that resetting the unique_ptr holding a Query also closes
  // its statement.
  ~Query() { close(); }
  // stmt is nulled, so a second close or the destructor does nothing more, and next() returns
  // false from then on.
  void close() {
    if (db && stmt) db->finish(stmt);
    stmt = nullptr;
  }
  bool next() { return stmt && db->getnext(stmt); }
  // The text of a column of the current row; blobs give none.
  std::string text(int col) const {
    if (q && q->Sqlite3_ColumnType(stmt, col) == SQLITE_BLOB) return {};
    // Every text reaching a data list or applyProperty passes through validUtf8 first.
    return platform::validUtf8(db->getstr(stmt, col));
  }
};

// ================================================================ layer records

TtableRec::TtableRec() : columns(std::make_unique<Tcolumns>()) {}
TtableRec::~TtableRec() = default;

// Returns false only when the file does not exist. A file that cannot be opened, or one without
// gpkg_geometry_columns, gives true with an empty list.
bool gpkgLayers(const std::string& filename, TStringList& list) {
  if (!platform::isFile(filename)) return false;
  // The list is cleared only after the file check, so on false the caller's list is left as it
  // was.
  list.clear();
  auto db = TliteDB::createReadOnly();
  if (!db->setfile(filename)) return true;
  if (!db->tableExists("gpkg_geometry_columns")) {
    db->log("no gpkg_geometry_columns in " + filename);
    return true;
  }
  // This list also names layers that openLayers later drops for lacking their geometry column.
  sqlite3_stmt* s = db->start(kLayerQuery);
  while (s && db->getnext(s)) list.add(db->getstr(s, 0));
  db->finish(s);
  return true;
}

// ================================================================ opening

TreadGpKg::TreadGpKg() : db(TliteDB::createReadOnly()) {}

// The statement goes first, because Query::close finishes it through the raw db pointer, which
// must still be alive.
TreadGpKg::~TreadGpKg() {
  query.reset();
  tables.clear();
  db.reset();
}

// Any index outside the table list, negative ones included, gives nullptr.
TtableRec* TreadGpKg::getTable(int32_t index) const {
  return index >= 0 && index < TableCount() ? tables[static_cast<size_t>(index)].get() : nullptr;
}

// An exact name is preferred. Only when no layer matches exactly is the first sameSqlName match
// taken.
TtableRec* TreadGpKg::findTable(const std::string& name) const {
  for (const auto& t : tables)
    if (t->name == name) return t.get();
  for (const auto& t : tables)
    if (sameSqlName(t->name, name)) return t.get();
  return nullptr;
}

// An unknown index gives 0.
int32_t TreadGpKg::getEpsg(int32_t index) const {
  const TtableRec* t = getTable(index);
  return t ? t->epsg : 0;
}

// Names are compared exactly, so "Point" or "GEOMETRY" give 0. readLayer refuses such layers and
// setView never puts them in view.
int32_t TreadGpKg::geomType(const std::string& name) {
  if (name == "POINT") return 1;
  if (name == "LINESTRING") return 2;
  if (name == "POLYGON") return 6;
  if (name == "MULTIPOINT") return 10;
  if (name == "MULTILINESTRING") return 11;
  if (name == "MULTIPOLYGON") return 12;
  return 0;
}

// All per-file state is reset before anything can fail, so a failed open leaves fvalid false and
// no layers.
void TreadGpKg::setname(const std::string& value) {
  TprocScope proc(*this, "setname");
  seterr("a");
  query.reset();
  ftr = nullptr;
  tables.clear();
  fname = value;
  frecords = 0;
  fvalid = false;
  major = minor = 0;
  fversion = 0;
  fdatasets = 1;
  withRtree = false;
  // All four at -1 means the file's bounds are unknown. They are set only when gpkg_contents has a
  // row with non-null min_x.
  fminx = fminy = fmaxx = fmaxy = -1;
  refusedLogged = 0;
  if (!platform::isFile(value)) {
    log("no file " + value);
    return;
  }
  if (!db->setfile(value)) return;
  seterr("b");
  sqlite3_stmt* s = db->start("PRAGMA application_id");
  // No row, or a statement that failed, gives 0. That matches none of the accepted ids, so the
  // file is refused.
  const uint32_t app = s && db->getnext(s) ? static_cast<uint32_t>(db->getint(s, 0)) : 0;
  db->finish(s);
  if (app != kAppGPKG && app != kAppGP10 && app != kAppGP11) {
    log(value + " is not a GeoPackage (application id " + std::to_string(app) + ")");
    return;
  }
  seterr("c");
  if (app == kAppGP10) {
    major = 1;
    minor = 0;
  } else if (app == kAppGP11) {
    major = 1;
    minor = 1;
  } else {
    // Worked example: user_version 10201 gives major 10201/10000 = 1 and minor (10201%10000)/100 =
    // 2.
    s = db->start("PRAGMA user_version");
    const int32_t v = s && db->getnext(s) ? db->getint(s, 0) : 0;
    db->finish(s);
    major = v / 10000;
    minor = (v % 10000) / 100;
  }
  if (!db->tableExists("gpkg_geometry_columns")) {
    log(value + " has no gpkg_geometry_columns");
    return;
  }
  // fvalid is set before the layers are read, so a file whose layers are all dropped is still
  // valid, with an empty table list.
  fvalid = true;
  seterr("d");
  if (db->tableExists(kMetadata)) {
    // A version that is not above zero, NaN included, becomes 1. Properties later need a non-zero
    // whole part: 1.5 turns them on, 0.5 does not.
    const std::string ver = db->getS(kMetadata, "value", TwhereClause::equals("key", "version"));
    fversion = os ? os->StrToDoubleUK(ver) : std::atof(ver.c_str());
    if (!(fversion > 0)) fversion = 1;
    // The result is at least 1 even when the key is missing or not a number.
    fdatasets = std::max(1, TosNumberText::StrToInt(db->getS(kMetadata, "value", TwhereClause::equals("key", "data sets"))));
  }
  seterr("e");
  if (db->tableExists("gpkg_contents")) {
    // count(min_x) counts only rows with non-null min_x; with none, the file bounds stay at -1.
    s = db->start("SELECT min(min_x), min(min_y), max(max_x), max(max_y), count(min_x) FROM gpkg_contents");
    if (s && db->getnext(s) && db->getint(s, 4) > 0) {
      fminx = db->getdouble(s, 0);
      fminy = db->getdouble(s, 1);
      fmaxx = db->getdouble(s, 2);
      fmaxy = db->getdouble(s, 3);
    }
    db->finish(s);
  }
  seterr("f");
  openLayers();
  // withRtree reflects only the first kept layer; openRows decides per layer from its own
  // hasRtree.
  withRtree = !tables.empty() && tables[0]->hasRtree;
}

// The statement over gpkg_geometry_columns is finished before the second pass runs its per-layer
// queries on the same connection.
bool TreadGpKg::openLayers() {
  sqlite3_stmt* s = db->start(kLayerQuery);
  while (s && db->getnext(s)) {
    auto tr = std::make_unique<TtableRec>();
    tr->gpkg = this;
    tr->name = db->getstr(s, 0);
    tr->geomColumn = db->getstr(s, 1);
    tr->rawObtype = geomType(db->getstr(s, 2));
    tr->obType = kindOf(tr->rawObtype);
    // An unknown type name gets obType 0. A POINT layer whose name contains "Text" becomes a text
    // layer.
    if (tr->rawObtype == 0)
      tr->obType = 0;
    else if (tr->rawObtype == 1 && tr->name.find("Text") != std::string::npos)
      tr->obType = o_text;
    tr->epsg = db->getint(s, 3);
    tables.push_back(std::move(tr));
  }
  db->finish(s);
  // Dropped layers are erased in place, so table indexes, and the groupId that extract derives
  // from them, count only the kept layers.
  for (auto it = tables.begin(); it != tables.end();) {
    TtableRec& tr = **it;
    readColumns(tr);
    const bool hasGeometry = std::any_of(tr.columnNames.begin(), tr.columnNames.end(),
                                         [&](const std::string& c) { return sameSqlName(c, tr.geomColumn); });
    if (!hasGeometry) {
      log("layer " + tr.name + " has no geometry column " + tr.geomColumn + ": passed over");
      it = tables.erase(it);
      continue;
    }
    // Without a table named rtree_<layer>_<column>, box reads scan the whole table and rely on the
    // envelope filter.
    tr.hasRtree = db->tableExists("rtree_" + tr.name + "_" + tr.geomColumn);
    // A negative row count is clamped to 0. records only scales the progress percentage.
    tr.records = static_cast<uint32_t>(std::max(0, db->GetRowCount(tr.name)));
    frecords += tr.records;
    readBounds(tr);
    ++it;
  }
  return true;
}

// A layer has bounds only when all four extents are non-null in gpkg_contents; otherwise
// layerMeetsBox lets it meet any box.
void TreadGpKg::readBounds(TtableRec& tr) {
  tr.hasBounds = false;
  if (!db->tableExists("gpkg_contents")) return;
  sqlite3_stmt* s = db->start(
      "SELECT min_x, min_y, max_x, max_y, min_x IS NOT NULL AND min_y IS NOT NULL AND max_x IS NOT NULL AND "
      "max_y IS NOT NULL FROM gpkg_contents WHERE table_name = ?",
      {TsqlParam::ofText(tr.name)});
  // Column 4 is the SQL test that all four extents are non-null; it gives 1 when they are.
  if (s && db->getnext(s) && db->getint(s, 4) == 1) {
    tr.x1 = db->getdouble(s, 0);
    tr.y1 = db->getdouble(s, 1);
    tr.x2 = db->getdouble(s, 2);
    tr.y2 = db->getdouble(s, 3);
    tr.hasBounds = true;
  }
  db->finish(s);
}

// The key column is taken only when exactly one column is a key and its declared type is INTEGER.
// A composite key or a text key falls back to rowid.
void TreadGpKg::readColumns(TtableRec& tr) {
  tr.columnNames.clear();
  tr.columns->clear();
  tr.qyColumns.reset();
  tr.pkColumn.clear();
  sqlite3_stmt* s = db->start("SELECT name, type, pk FROM pragma_table_info(?)", {TsqlParam::ofText(tr.name)});
  struct Col {
    std::string name, type;
    int pk;
  };
  std::vector<Col> cols;
  while (s && db->getnext(s)) cols.push_back({db->getstr(s, 0), db->getstr(s, 1), db->getint(s, 2)});
  db->finish(s);
  int keys = 0;
  for (const Col& c : cols) keys += c.pk > 0;
  for (const Col& c : cols)
    if (keys == 1 && c.pk == 1 && sameSqlName(c.type, "INTEGER")) tr.pkColumn = c.name;
  if (tr.pkColumn.empty()) tr.pkColumn = "rowid";
  // columnNames keeps every column in table order. The geometry and key columns are kept out of
  // columns and qyColumns.
  for (size_t i = 0; i < cols.size(); ++i) {
    const Col& c = cols[i];
    tr.columnNames.push_back(c.name);
    if (sameSqlName(c.name, tr.geomColumn) || c.name == tr.pkColumn) continue;
    const int type = TliteDB::ColumnTypeOfDecl(c.type);
    Tcolumn* col;
    // qyColumns is created at the first qy_ column. rawIndex records the column's position in the
    // table.
    if (c.name.rfind("qy_", 0) == 0) {
      if (!tr.qyColumns) tr.qyColumns = std::make_unique<Tcolumns>();
      col = tr.qyColumns->Add(type, c.name);
    } else {
      col = tr.columns->Add(type, c.name);
    }
    col->rawIndex = static_cast<int>(i);
  }
}

// ================================================================ rows

bool TreadGpKg::layerMeetsBox(const TtableRec& tr) const {
  if (!boxGiven() || !tr.hasBounds) return true;  // a layer of unknown bounds may lie anywhere
  // Closed intervals: a layer with x2 = 5 meets a box with fx1 = 5.
  return tr.x1 <= fx2 && tr.x2 >= fx1 && tr.y1 <= fy2 && tr.y2 >= fy1;
}

// The same closed test on the row's envelope. With a box from 0 to 10, an envelope with left = 10
// and right = 12 passes.
bool TreadGpKg::envelopeMeetsBox(const TgpkgGeometry& geo) const {
  if (!boxGiven()) return true;
  const extentRec& e = geo.envelope;
  return e.left <= fx2 && e.right >= fx1 && e.bottom <= fy2 && e.top >= fy1;
}

bool TreadGpKg::openRows(Query& qr, TtableRec& tr, bool geometryOnly) {
  qr.close();
  qr.db = db.get();
  // useRtree is a member, so it reflects the last layer opened.
  useRtree = tr.hasRtree;
  std::string sql = "SELECT " + (geometryOnly ? sqlIdent(tr.geomColumn) : std::string("*")) + " FROM " + sqlIdent(tr.name);
  TsqlParams params;
  // The four bound values follow the placeholders in order: fx2, fx1, fy2, fy1.
  if (boxGiven() && useRtree) {
    sql += " WHERE " + sqlIdent(tr.pkColumn) + " IN (SELECT id FROM " + sqlIdent("rtree_" + tr.name + "_" + tr.geomColumn) +
           " WHERE minx <= ? AND maxx >= ? AND miny <= ? AND maxy >= ?)";
    params = {TsqlParam::ofReal(fx2), TsqlParam::ofReal(fx1), TsqlParam::ofReal(fy2), TsqlParam::ofReal(fy1)};
  }
  qr.stmt = db->start(sql, params);
  qr.names.clear();
  qr.geomCol = -1;
  // A failed start leaves names empty and geomCol at -1.
  if (!qr.stmt) return false;
  const int n = db->ColumnCount(qr.stmt);
  for (int i = 0; i < n; ++i) {
    qr.names.push_back(db->ColumnName(qr.stmt, i));
    // The first result column matching the geometry name is used. If none matches, openRows
    // returns false and callers skip the layer.
    if (qr.geomCol < 0 && sameSqlName(qr.names.back(), tr.geomColumn)) qr.geomCol = i;
  }
  return qr.geomCol >= 0;
}

// The count runs across all layers of the file, and setname resets it.
void TreadGpKg::noteRefused(const std::string& layer, const std::string& why) {
  ++refusedLogged;
  if (refusedLogged <= kRefusalsLogged)
    log("geometry of a row of " + layer + " refused: " + why);
  else if (refusedLogged == kRefusalsLogged + 1)
    log("further refused geometries of " + fname + " not logged");
}

// Gives false for a NULL blob, an empty geometry or a refused one, and logs only refusals. Callers
// reuse geo from row to row.
bool TreadGpKg::rowGeometry(Query& qr, TgpkgGeometry& geo) {
  int size = 0;
  const void* pt = nullptr;
  if (!db->getBlob(qr.stmt, qr.geomCol, size, pt)) return false;  // NULL: no geometry
  std::string why;
  switch (decodeBlob(static_cast<const uint8_t*>(pt), static_cast<size_t>(size), geo, why)) {
    case TblobResult::Geometry: return true;
    case TblobResult::Empty: return false;
    case TblobResult::Refused: break;
  }
  // With no current layer, the refusal is logged with an empty layer name.
  noteRefused(ftr ? ftr->name : std::string(), why);
  return false;
}

// Numbers go through os's StrToDoubleUK when there is an os, else atof. qy_rotation goes to text
// rotation on text objects and to label rotation on all others, so the type must already be set.
// Unknown qy_ names are ignored.
void TreadGpKg::applyProperty(Tgob& gob, const std::string& column, Query& qr, int col) {
  const std::string v = qr.text(col);
  auto number = [&] { return os ? os->StrToDoubleUK(v) : std::atof(v.c_str()); };
  if (column == "qy_minx") gob.x1 = number();
  else if (column == "qy_miny") gob.y1 = number();
  else if (column == "qy_maxx") gob.x2 = number();
  else if (column == "qy_maxy") gob.y2 = number();
  else if (column == "qy_caption") gob.fcaption = v;
  else if (column == "qy_id") gob.fid = v;
  else if (column == "qy_style_number") gob.styleNumber = TosNumberText::StrToInt(v);
  else if (column == "qy_label_x") gob.editDetail().labelx = number();
  else if (column == "qy_label_y") gob.editDetail().labely = number();
  else if (column == "qy_tip_x") gob.setTipx(number());
  else if (column == "qy_tip_y") gob.editDetail().tipy = number();
  else if (column == "qy_rotation")
    (gob.obType() == o_text ? gob.editDetail().textrotation : gob.editDetail().labelRotation) = number();
  else if (column == "qy_height") gob.editDetail().textheight = number();
  else if (column == "qy_hjustify") gob.setHjustify(TosNumberText::StrToInt(v));
  else if (column == "qy_vjustify") gob.setVjustify(TosNumberText::StrToInt(v));
}

// Acts only on every 256th row. Done 512 of 1000 gives 51 percent, and the product is formed in 64
// bits.
bool TreadGpKg::rowDone(uint32_t done, uint32_t total) {
  if (done % 256 != 0) return true;  // often enough for a progress bar and the Esc key
  setpercent(total > 0 ? static_cast<int>(uint64_t(done) * 100 / total) : 0);
  // Without an os the read cannot be stopped.
  if (!os) return true;
  os->doPercent(this);
  os->ClearNull();
  // False ends the caller's loop before the row just stepped is used.
  return !os->abort();
}

// ================================================================ one layer

bool TreadGpKg::readLayer(TgobArray& g, int32_t& epsgCode, const std::string& filename, const std::string& layername) {
  // Reads one whole layer into g, one object per member. Every column except the geometry becomes
  // a string attribute. Returns true only if an object was made.
  TprocScope proc(*this, "readLayer");
  int32_t made = 0;
  try {
    seterr("a");
    // The file is reopened only when the name differs or the last open failed.
    if (filename != fname || !fvalid) setname(filename);
    TtableRec* tr = fvalid ? findTable(layername) : nullptr;
    if (!tr) {
      log("gpkg layer not found: " + layername + " in " + filename);
      return false;
    }
    ftr = tr;
    epsgCode = tr->epsg;
    if (tr->obType <= 0) {
      log("gpkg layer of a geometry type not read: " + layername);
      return false;
    }
    seterr("b");
    g.clear();
    // Columns are added in table order and values are collected in SELECT * order, and both skip
    // only the geometry, so the two line up.
    for (const std::string& c : tr->columnNames)
      if (!sameSqlName(c, tr->geomColumn)) g.addColumn(c, "", ftString);
    seterr("c");
    // The view box is zeroed before the read; openRows and envelopeMeetsBox see it through
    // boxGiven.
    fx1 = fy1 = fx2 = fy2 = 0;
    TscanCache cache(*db);
    Query qr;
    // The throw reaches the catch below, which logs the failure and returns false.
    if (!openRows(qr, *tr, false)) throw std::runtime_error("the layer's rows cannot be read");
    TgpkgGeometry geo;
    std::vector<std::string> values;
    if (os) os->setabort(false);
    uint32_t rows = 0;
    // rows is incremented before the check, so the first progress step comes at row 256. An abort
    // keeps what was made so far.
    while (qr.next() && rowDone(++rows, tr->records)) {
      if (!rowGeometry(qr, geo)) continue;
      values.clear();
      for (int c = 0; c < static_cast<int>(qr.names.size()); ++c)
        if (c != qr.geomCol) values.push_back(quoteValue(qr.text(c)));
      // keepMultipolygon is false here, so a multipolygon is split into single polygons. All
      // pieces of a row get the same values.
      for (Piece& piece : piecesOf(geo, tr->obType, false)) {
        Tgob& gob = *g.slot(g.add(-1, piece.type, std::move(piece.parts)));
        gob.getDataList().assign(values);
        ++made;
      }
    }
    seterr("d");
    log("gpkg layer a " + std::to_string(g.count()) + " " + std::to_string(made));
    g.updateBounds();
    log("gpkg layer c");
  } catch (const std::exception& e) {
    log("gpkg layer failed " + std::to_string(g.count()) + " " + std::to_string(made) + ": " + e.what());
    return false;
  }
  return made > 0;
}

// ================================================================ selected layers

void TreadGpKg::setView(double x1, double y1, double x2, double y2, const bSet& tableIds) {
  fx1 = x1;
  fy1 = y1;
  fx2 = x2;
  fy2 = y2;
  for (size_t i = 0; i < tables.size(); ++i) {
    TtableRec& tr = *tables[i];
    // An empty id set means all layers, and an id beyond the set's size is out. A layer of obType
    // 0 is never in view.
    tr.inView = (tableIds.none() || (i < tableIds.size() && tableIds.test(i))) && layerMeetsBox(tr) && tr.obType > 0;
  }
}

// target is built once per layer, so rows are not matched to columns by name.
void TreadGpKg::extract(TgobArray& g, TtableRec& tr, int32_t layerIndex, int32_t& made) {
  Query qr;
  ftr = &tr;
  if (!openRows(qr, tr, false)) return;
  // Where each column of the row goes: a column of g, a property (-2) or nowhere (-1).
  const bool properties = std::trunc(fversion) != 0;
  std::vector<int32_t> target(qr.names.size(), -1);
  for (size_t c = 0; c < qr.names.size(); ++c) {
    if (static_cast<int>(c) == qr.geomCol) continue;
    target[c] = properties && isProperty(qr.names[c]) ? -2 : g.columnIndexOf(qr.names[c]);
  }
  TgpkgGeometry geo;
  std::vector<std::string> values;
  uint32_t rows = 0;
  while (qr.next() && rowDone(++rows, tr.records)) {
    if (!rowGeometry(qr, geo) || !envelopeMeetsBox(geo)) continue;
    // values is sized to all of g's columns, so columns coming from other layers stay empty for
    // this layer's objects.
    values.assign(static_cast<size_t>(g.columnCount()), "");
    for (size_t c = 0; c < target.size(); ++c)
      if (target[c] >= 0) values[static_cast<size_t>(target[c])] = quoteValue(qr.text(static_cast<int>(c)));
    for (Piece& piece : piecesOf(geo, tr.obType, includeMultiObjects)) {
      Tgob& gob = *g.slot(g.add());
      // The index is cut to 8 bits, so layer 256 gets groupId 0.
      gob.groupId = static_cast<uint8_t>(layerIndex);
      givePiece(gob, piece);
      gob.getDataList().assign(values);
      // Properties are applied after givePiece, so qy_minx and its kin override the computed
      // bounds.
      for (size_t c = 0; c < target.size(); ++c)
        if (target[c] == -2) applyProperty(gob, qr.names[c], qr, static_cast<int>(c));
      ++made;
    }
  }
}

bool TreadGpKg::read(TgobArray& g, double x1, double y1, double x2, double y2, const bSet& datasets) {
  TprocScope proc(*this, "read");
  seterr("a");
  g.clear();
  query.reset();
  if (!fvalid) return false;
  setView(x1, y1, x2, y2, datasets);
  seterr("b");
  for (const auto& tr : tables) {
    if (!tr->inView) continue;
    // g gets the union of the attribute columns of the layers in view, each name added once.
    for (int c = 0; c < tr->columns->count(); ++c) {
      const Tcolumn* col = tr->columns->item(c);
      if (g.columnIndexOf(col->name) < 0) g.addColumn(col->name, "", col->datatype());
    }
  }
  seterr("c");
  if (os) os->setabort(false);
  int32_t made = 0;
  // Layers are read by raw type in this order, keeping file order within a type. A layer of type 0
  // is never read.
  for (int32_t raw : {12, 6, 11, 2, 10, 1})
    for (size_t i = 0; i < tables.size(); ++i)
      if (tables[i]->inView && tables[i]->rawObtype == raw) extract(g, *tables[i], static_cast<int32_t>(i), made);
  seterr("d");
  g.updateBounds();
  setpercent(0);
  return made > 0;
}

// ================================================================ row by row

void TreadGpKg::startRead(double x1, double y1, double x2, double y2, const bSet& tableIds, const bSet& obTypes,
                          Tcolumns* columns) {
  // Resets the cursor, so the next getNext(Tgob&) opens the first layer in view.
  cnt = 0;
  query.reset();
  ftr = nullptr;
  geoInHand = TgpkgGeometry();
  multiCount = 0;
  fTypes.reset();
  // Only type codes 1 to 12 are copied from obTypes.
  for (int t = 1; t <= 12; ++t)
    if (obTypes.test(static_cast<size_t>(t))) fTypes.set(static_cast<size_t>(t));
  // A text layer is read when points are asked for, as its objects are points with a caption.
  setView(x1, y1, x2, y2, tableIds);
  // Kept as a raw pointer and read by every getNext(Tgob&) call, so the caller's Tcolumns must
  // outlive them.
  fcolumns = columns;
  if (!columns) return;
  columns->clear();
  for (const auto& tr : tables) {
    // Columns come from the in-view layers whose own type is in obTypes, or from all of them when
    // obTypes is empty.
    if (!tr->inView || (obTypes.any() && !obTypes.test(static_cast<size_t>(tr->obType & 0xFF)))) continue;
    for (int c = 0; c < tr->columns->count(); ++c) {
      const Tcolumn* col = tr->columns->item(c);
      if (columnAt(*columns, col->name) < 0) columns->Add(col->datatype(), col->name);
    }
  }
}

// Gives one member per call. waiting holds the row's pieces, and multiCount is the index of the
// next one to hand out.
bool TreadGpKg::getNext(Tgob& gob) {
  TprocScope proc(*this, "getNext");
  // Slots are matched by name through columnAt, so a column this layer lacks keeps whatever
  // setCount left there.
  auto values = [&] {
    TdataList& d = gob.getDataList();
    d.clear();
    if (!fcolumns) return;
    d.setCount(fcolumns->count());
    const bool properties = std::trunc(fversion) != 0;
    for (size_t c = 0; c < query->names.size(); ++c) {
      const std::string& name = query->names[c];
      if (static_cast<int>(c) == query->geomCol) continue;
      if (properties && name.rfind("qy_", 0) == 0)
        applyProperty(gob, name, *query, static_cast<int>(c));
      else if (int32_t k = columnAt(*fcolumns, name); k >= 0)
        d.set(k, quoteValue(query->text(static_cast<int>(c))));
    }
  };
  auto give = [&](Piece& piece) {
    gob.clear();
    givePiece(gob, piece);
    values();
  };
  // The further members of the row in hand.
  if (query && query->stmt && multiCount < static_cast<int32_t>(waiting.size())) {
    // Further members get the same row's values, read again from the statement, which is still on
    // that row.
    give(waiting[static_cast<size_t>(multiCount++)]);
    return true;
  }
  waiting.clear();
  multiCount = 0;
  for (;;) {
    if (!query || !query->stmt) {
      ftr = nullptr;
      // cnt walks the layers once per startRead. A layer that openRows refuses is skipped without
      // a log.
      while (cnt < TableCount()) {
        TtableRec& tr = *tables[static_cast<size_t>(cnt++)];
        if (!tr.inView || (fTypes.any() && !fTypes.test(static_cast<size_t>(tr.obType & 0xFF)) &&
                           !(tr.obType == o_text && fTypes.test(o_point))))
          continue;
        // The new Query replaces the old one, whose destructor finishes its statement.
        query = std::make_unique<Query>();
        if (openRows(*query, tr, false)) {
          ftr = &tr;
          fObType = tr.obType;
          break;
        }
      }
      if (!ftr) {
        query.reset();
        return false;
      }
    }
    // At a layer's end the statement is closed, so the loop opens the next layer.
    if (!query->next()) {
      query->close();
      continue;
    }
    if (!rowGeometry(*query, geoInHand) || !envelopeMeetsBox(geoInHand)) continue;
    // keepMultipolygon follows includeMultiObjects; a row with no pieces is skipped.
    waiting = piecesOf(geoInHand, fObType, includeMultiObjects);
    if (waiting.empty()) continue;
    // Set to 1 because piece 0 is handed out now.
    multiCount = 1;
    give(waiting[0]);
    return true;
  }
}

// A pass over every layer, regardless of inView, reading only the geometry column.
bool TreadGpKg::getNext() {
  TprocScope proc(*this, "getNext");
  // Both outputs are cleared, so after a call only the one chosen below holds the row's geometry.
  xy.clear();
  pxy.clear();
  if (!query) {  // a new pass
    cnt = 0;
    fx1 = fy1 = fx2 = fy2 = 0;
    query = std::make_unique<Query>();
  }
  for (;;) {
    if (!query->stmt) {
      ftr = nullptr;
      while (cnt < TableCount() && !ftr) {
        TtableRec& tr = *tables[static_cast<size_t>(cnt++)];
        if (openRows(*query, tr, true)) ftr = &tr;
      }
      if (!ftr) {
        query.reset();  // the next call starts again at the first layer
        return false;
      }
    }
    if (!query->next()) {
      query->close();
      continue;
    }
    TgpkgGeometry geo;
    if (!rowGeometry(*query, geo)) continue;
    // A multi layer or a multi row gives all its members in pxy; otherwise xy takes the first
    // member.
    if (ftr->rawObtype >= 10 || geo.rawType >= 10)
      pxy = std::move(geo.members);
    else
      xy = std::move(geo.members[0]);
    return true;
  }
}
