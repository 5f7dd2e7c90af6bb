// The drawing module's routines that name columns and save a drawing, and the attribute export
// of a drawing as a dBase III table or a CSV text (RFC 4180, UTF-8 without a byte-order mark,
// CR LF). Exported files are written beside their target and renamed into place when whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "drawing/r_Dra.h"
#include "drawing/r_Dra_internal.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_Data.h"
#include "storage/r_dbase.h"
#include "storage/storage_text.h"

bool SaveDraFile(TgobArray& g, const std::string& filename) {
  TwriteDra w;
  if (w.write(g, filename)) return true;
  g.seterr(w.err());  // the writer goes; the drawing keeps why it was not saved
  return false;
}

std::string colTypeStr(int32_t type) {
  switch (type) {
    case col_serial: return "serial";
    case col_textrotation: return "text rotation";
    case col_textHeight: return "text height";
    case col_caption: return "caption";
    case col_hectares: return "area ha";
    case col_z: return "altitude m";
    case col_length: return "length m";
    case col_area: return "area m2";
    case col_id: return "id";
    case col_obtype: return "object type";
    case col_stylenum: return "style number";
    default: return std::to_string(type);
  }
}

int32_t gobColIndex(TgobArray& g, const std::string& name) {
  static const std::pair<const char*, int32_t> intrinsic[] = {
      {"object type", col_obtype}, {"style number", col_stylenum}, {"caption", col_caption},
      {"z", col_z},                {"id", col_id},                 {"qy_id", col_id},
      {"style codes", col_stylecodes}, {"text height", col_textHeight}, {"text rotation", col_textrotation},
      {"line label mode", col_linelabelmode}};
  for (const auto& [n, col] : intrinsic)
    if (name == n) return col;
  int32_t i = g.columnIndexOf(name);
  return i < 0 ? col_none : i;
}

// ================================================================ attribute export

namespace {
// CSV lines appended to one text: fields joined by commas (RFC 4180 quoting through the storage
// layer), each line ended by CR LF.
class CsvLine {
 public:
  // With `continues` the line already holds fields: the next one is joined by a comma.
  explicit CsvLine(std::string& out, bool continues = false) : out_(out), any_(continues) {}
  void cell(const std::string& s, bool quoted = false) {
    if (any_) out_ += ',';
    any_ = true;
    storage_text::appendCsvField(out_, s, quoted);
  }
  void end() {
    out_ += "\r\n";
    any_ = false;
  }

 private:
  std::string& out_;
  bool any_;
};

std::string measure(double v) { return os->DoubleToStrUK(v, 2); }

// The type names the exports know; others give `other`.
std::string knownTypeName(int32_t obType, const std::string& other) {
  switch (obType) {
    case o_point: case o_line: case o_polyGon: case o_text: return ObTypeStr(obType);
    default: return other;
  }
}

// A dBase field name our writer accepts: no comma, not empty.
std::string fieldName(std::string name, int32_t index) {
  std::replace(name.begin(), name.end(), ',', '_');
  if (TosText::Trim(name).empty()) name = "FIELD" + std::to_string(index + 1);
  return name;
}

constexpr int kMemoWidth = 254;  // the widest text field dBase readers take

// One field per column, sized by its data type, under a name the writer accepts. Three kinds
// are made readable first: a yes/no field is one byte wide (readers refuse the table otherwise),
// no memo file is written beside the table, and a dBase date holds no time, so memo and time
// values go into text fields.
void addColumnFields(TdbfMake& m, TgobArray& d, const TiList& cols) {
  for (int32_t c : cols) {
    const Tcolumn* src = d.column(c);
    const std::string name = fieldName(src->name, c);
    const int type = src->datatype();
    if (type == ftBoolean) {
      m.add(name, 'L', 1, 0);
      continue;
    }
    Tcolumns one;
    Tcolumn* f = one.Add(type);
    f->assign(*src);
    f->name = name;
    if (type == ftMemo || type == ftTime || type == ftDateTime) {
      f->settype(ftString);
      if (type == ftMemo) {
        f->customWidth = true;
        f->dbfwidth = kMemoWidth;
      }
    }
    m.add(one);
  }
}

// A stored value as a numeric field holds it with `decimals` decimals: a plain decimal text (or
// one with an exponent, as float fields hold them) by its own digits, rounded half away from zero,
// so that none is lost to a double's precision (a 20-digit integer stays whole); any other number
// (the user's decimal comma) through its double; empty for a text that is no number.
std::string numberFieldText(const std::string& stored, int decimals) {
  const std::string t = TosText::Trim(stored);
  const int dec = std::clamp(decimals, 0, 15);
  if (t.find(',') == std::string::npos)
    if (std::string plain = Tdbf::NumberTextAsDBFstring(t, dec); !plain.empty()) return plain;
  double d = 0;
  return dra::parseNumber(t, d) && std::isfinite(d) ? Tdbf::NumberAsDBFstring(d, dec) : std::string();
}

// A number's text for a field of `width` bytes: zeros after its last decimal digit dropped where
// the text would not fit with them, as the table it came from holds a long number in its field
// (the value stays; the field keeps its width).
std::string fitted(std::string text, int width) {
  if (int(text.size()) <= width || text.find('.') == std::string::npos) return text;
  while (int(text.size()) > width && text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// The records of a dBase export, made in two passes over the objects: the first only measures
// the numbers, so that each numeric field is made as wide as the values it will hold need; the
// second writes the table. A number that still fits no field is written as null and counted.
class DbfRows {
 public:
  explicit DbfRows(TdbfMake& m) : make_(m), defs_(m.definitions()), need_(defs_.size(), 0), bytes_(defs_.size(), 0) {
    for (const TdbfField& f : defs_) make_.takeText(f.name);
  }
  // After the measuring pass: the numeric fields of the table widened for the numbers measured,
  // and the text fields for texts that UTF-8 makes longer than the field's width in bytes.
  void prepare() {
    const bool utf8 = platform::sameNoCase(make_.codepage, "UTF-8");
    for (size_t f = 0; f < defs_.size(); ++f) {
      if (defs_[f].type == 'N' && need_[f] > defs_[f].width) make_.widen(int(f), need_[f]);
      if (defs_[f].type == 'C' && utf8 && bytes_[f] > defs_[f].width) make_.widen(int(f), std::min(bytes_[f], kMemoWidth));
    }
  }
  // The writing pass goes into t.
  void into(Tdbf& t) {
    t_ = &t;
    row_ = -1;
  }
  bool addrow() {
    ++row_;
    return !t_ || wrote(t_->addrow() == row_);
  }
  // Texts go in whole: one the table's code page lacks makes it a table of UTF-8.
  void text(int f, const std::string& s) {
    if (t_) wrote(t_->setStringValue(f, row_, s));
    else measureText(f, s);
  }
  // Whether every row and value went into the table (the table's err says why not).
  [[nodiscard]] bool written() const { return !failed_; }
  void number(int f, double v) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.17g", v);
    number(f, std::isfinite(v) ? Tdbf::NumberAsDBFstring(v, defs_[size_t(f)].decplaces) : std::string(), shown);
  }
  // A stored attribute value by the field's type: numbers and yes/no read from the text, dates
  // and texts as they stand. A value the field cannot hold (empty, not a number, not a date) is
  // written as blanks, which readers take for null; a field left unwritten would do as well.
  void stored(int f, const std::string& value) {
    if (defs_[size_t(f)].type == 'N') {
      number(f, fitted(numberFieldText(value, defs_[size_t(f)].decplaces), defs_[size_t(f)].width), TosText::Trim(value));
      return;
    }
    if (!t_) {
      if (defs_[size_t(f)].type == 'C') measureText(f, value);
      return;
    }
    const std::string v = TosText::Trim(value);
    switch (t_->ColumnType(f)) {
      case ftBoolean:
        wrote(t_->setStringValue(f, row_, v.empty() ? "" : TosNumberText::StrAsBool(v) ? "Y" : "N"));
        return;
      case ftDate:
        if (!v.empty() && t_->setStringValue(f, row_, v)) {
          (void)t_->getDate(f, row_);
          if (t_->validValue) return;
        }
        wrote(t_->setStringValue(f, row_, ""));
        return;
      default:
        wrote(t_->setStringValue(f, row_, value));
    }
  }
  // The first number that fitted no field, by field and row, and how many more did not; empty
  // when all did.
  [[nodiscard]] std::string refusal() const {
    if (refused_ == 0) return {};
    return "field " + firstField_ + ", row " + std::to_string(firstRow_) + ": the number " + firstValue_ +
           " does not fit a dBase numeric field and is written as null" +
           (refused_ > 1 ? " (" + std::to_string(refused_ - 1) + " more values so)" : "");
  }

 private:
  // `text` as the field holds it (empty: null), `shown` as the message names the value.
  void number(int f, const std::string& text, const std::string& shown) {
    const size_t i = size_t(f);
    if (!t_) {
      if (text.size() <= 255) need_[i] = std::max(need_[i], int(text.size()));
      return;
    }
    const int width = t_->ColumnWidth(f);
    if (int(text.size()) <= width) {
      wrote(t_->setNumberText(f, row_, text));
      return;
    }
    wrote(t_->setStringValue(f, row_, ""));
    if (refused_++ == 0) {
      firstField_ = t_->ColumnName(f);
      firstRow_ = row_;
      firstValue_ = shown;
    }
  }

  bool wrote(bool ok) {
    failed_ = failed_ || !ok;
    return ok;
  }
  void measureText(int f, const std::string& s) {
    make_.takeText(s);
    bytes_[size_t(f)] = std::max(bytes_[size_t(f)], int(std::min<size_t>(s.size(), 255)));
  }

  TdbfMake& make_;
  std::vector<TdbfField> defs_;
  std::vector<int> need_;
  std::vector<int> bytes_;  // the longest text of each field in UTF-8
  Tdbf* t_ = nullptr;
  bool failed_ = false;
  int row_ = -1;
  int refused_ = 0;
  std::string firstField_, firstValue_;
  int firstRow_ = 0;
};

// A dBase table made beside target, filled, and renamed into place when whole. `fill` runs
// twice (DbfRows). `said`: why the table was not written, or which number fitted no field.
bool writeTable(const std::string& target, TdbfMake& make, const std::function<bool(DbfRows&)>& fill, std::string& said) {
  DbfRows rows(make);
  if (!fill(rows)) return false;
  rows.prepare();
  std::string why;
  std::string temp = dra::tempBeside(target, why);
  // Every row is in the table before it goes in place of the old one.
  if (temp.empty()) {
    said = platform::writeFailure(target, why);
  } else if (!make.saveFilled(temp, [&](Tdbf& t) {
               rows.into(t);
               return fill(rows) && rows.written();
             })) {
    said = "cannot write the table " + target + ": " + make.err();
  } else if (!Tdbf::placeTable(target, make.codepage, [&](std::string& w) { return dra::moveInto(temp, target, w); }, why)) {
    said = platform::writeFailure(target, why);
  } else {
    said = rows.refusal();
    return true;
  }
  dra::removeQuietly(temp);
  return false;
}

// The export's result: false, with the reason in err, when the table was not written or a number
// fitted no field.
bool exportResult(TqyObject& who, bool written, const std::string& said) {
  if (said.empty()) return written;
  who.seterr(said);
  who.log("** SaveAttributes: " + said);
  return false;
}

// `said` gets why the text could not be written.
bool writeText(const std::string& target, const std::string& text, std::string& said) {
  std::string why;
  if (platform::replaceFileContents(target, text, &why)) return true;
  said = platform::writeFailure(target, why);
  return false;
}

TiList allColumns(const TgobArray& d) {
  TiList cols(static_cast<size_t>(d.columnCount()));
  for (size_t i = 0; i < cols.size(); ++i) cols[i] = static_cast<int32_t>(i);
  return cols;
}
}  // namespace

bool TgobArray::SaveAttributes(const std::string& filename, bool withId) {
  return SaveAttributes(filename, withId, false, false, nullptr);
}

bool TgobArray::SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected) {
  return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, nullptr);
}

bool TgobArray::SaveAttributes(const std::string& filename, bool includeIntrinsicAttributes, bool onlyselected,
                               const TiList* rows) {
  return SaveAttributes(filename, false, includeIntrinsicAttributes, onlyselected, rows);
}

// Step markers: a choose the objects, b dBase, c CSV.
bool TgobArray::SaveAttributes(const std::string& filename, bool withid, bool includeIntrinsicAttributes,
                               bool onlyselected, const TiList* rows) {
  if (columnCount() == 0 && !includeIntrinsicAttributes && !withid) return false;
  std::string said;
  // The scope ends before the result is given, so that err keeps why the table was not written.
  const bool written = [&] {
    TprocScope proc(*this, "SaveAttributes");
    seterr("a");
    const int type = TosFileTypes::getFileType(filename);
    if (type != file_dbf && type != file_csv) {
      log("SaveAttributes: " + filename + " is neither a dBase table nor a CSV text; nothing written");
      return false;
    }
    std::vector<Tgob*> chosen;
    if (rows) {
      for (int32_t i : *rows)
        if (Tgob* g = getItem(i)) chosen.push_back(g);
    } else {
      for (int32_t i = 0; i < count(); ++i)
        if (Tgob* g = getItem(i); g && (!onlyselected || g->state == gob_select)) chosen.push_back(g);
    }
    const TiList cols = allColumns(*this);
    if (type == file_dbf) {
      seterr("b");
      TdbfMake m;
      if (includeIntrinsicAttributes) {
        m.add("OBTYPE", 'C', 12, 0);
        m.add("CAPTION", 'C', 40, 0);
        m.add("ID", 'C', 12, 0);
        m.add("METRES2", 'N', 16, 2);
        m.add("HECTARES", 'N', 16, 2);
        m.add("LINELENGTH", 'N', 16, 2);
        m.add("STYLENUM", 'N', 8, 0);
      } else if (withid) {
        m.add("ID", 'C', 12, 0);
      }
      const int first = m.count();
      addColumnFields(m, *this, cols);
      return writeTable(filename, m, [&](DbfRows& out) {
        for (Tgob* g : chosen) {
          if (!out.addrow()) return false;
          if (includeIntrinsicAttributes) {
            out.text(0, knownTypeName(g->obType(), ""));
            out.text(1, g->fcaption);
            out.text(2, g->fid);
            out.number(3, g->getarea());
            out.number(4, g->getarea() / 10000);
            out.number(5, g->getlength());
            out.number(6, g->styleNumber);
          } else if (withid) {
            out.text(0, g->fid);
          }
          for (int32_t c : cols) out.stored(first + c, g->rawValue(c));
        }
        return true;
      }, said);
    }
    seterr("c");
    std::string out = includeIntrinsicAttributes ? "object type,caption,id,metres2,hectares,length,style number"
                      : withid                   ? "id"
                                                 : "";
    out.reserve(chosen.size() * 64 * (cols.size() + 2));
    CsvLine line(out, !out.empty());  // the leading names stand unquoted
    for (int32_t c : cols) line.cell(columns().getName(c), true);
    line.end();
    for (Tgob* g : chosen) {
      if (includeIntrinsicAttributes) {
        const int32_t t = g->obType();
        const std::string name = knownTypeName(t, "unknown");
        const bool known = name != "unknown";
        const double area = t == o_polyGon ? g->getarea() : 0;
        const double length = t == o_polyGon || t == o_line ? g->getlength() : 0;
        line.cell(name);
        line.cell(known ? TosText::Bartext(g->fcaption.view()) : "", true);
        line.cell(known ? g->fid.str() : "", true);
        line.cell(measure(area));
        line.cell(measure(area / 10000));
        line.cell(measure(length));
        line.cell(std::to_string(g->styleNumber));
      } else if (withid) {
        line.cell(g->fid, true);
      }
      for (int32_t c : cols) {
        const int type = column(c)->datatype();
        const std::string v = g->rawValue(c);
        if (type == ftString) line.cell(v, true);
        else if (type == ftFloat) line.cell(dra::fileNumber(v));
        else line.cell(v);
      }
      line.end();
    }
    return writeText(filename, out, said);
  }();
  return exportResult(*this, written, said);
}

namespace {
// One entry of a selective export: a virtual column or a data column, with its field name.
struct Entry {
  int32_t col;
  std::string name;
};

std::string virtualFieldName(int32_t col) {
  switch (col) {
    case col_serial: return "SERIAL";
    case col_caption: return "CAPTION";
    case col_hectares: return "AREA_HA";
    case col_length: return "LENGTH_M";
    case col_area: return "AREA_M2";
    case col_id: return "ID";
    case col_obtype: return "OBTYPE";
    case col_stylenum: return "STYLENUM";
    default: return "";
  }
}

// The entries that give a name, each name once (compared without case), in the caller's order.
std::vector<Entry> keptEntries(TgobArray& d, const TiList& colList) {
  std::vector<Entry> kept;
  for (int32_t c : colList) {
    std::string name = c < 0 ? virtualFieldName(c) : c < d.columnCount() ? platform::upperCase(d.columns().getName(c)) : "";
    if (name.empty()) continue;
    bool seen = std::any_of(kept.begin(), kept.end(), [&](const Entry& e) { return platform::sameNoCase(e.name, name); });
    if (!seen) kept.push_back({c, name});
  }
  return kept;
}
}  // namespace

// Step markers: a choose the entries, b drawing, c dBase, d CSV.
bool TgobArray::SaveAttributes(const std::string& filename, const TiList& colList) {
  std::string said;
  const bool written = [&] {
    TprocScope proc(*this, "SaveAttributes");
    seterr("a");
    const int type = TosFileTypes::getFileType(filename);
    const std::vector<Entry> kept = keptEntries(*this, colList);
    TiList dataCols;
    for (const Entry& e : kept)
      if (e.col >= 0) dataCols.push_back(e.col);

    if (type == file_dra) {
      seterr("b");
      return saveSelectionAsDrawing(filename, dataCols, said);
    }
    if (type == file_dbf) {
      seterr("c");
      TdbfMake m;
      // Its texts are written without the OEM code page, in Windows-1252 as its header says (or in
      // UTF-8, with a .cpg, should they need it).
      m.codepage = "windows-1252";
      std::vector<int> field(kept.size());
      for (size_t i = 0; i < kept.size(); ++i) {
        const int32_t c = kept[i].col;
        field[i] = m.count();
        switch (c) {
          case col_serial: m.add("SERIAL", 'N', 8, 0); break;
          case col_caption: m.add("CAPTION", 'C', 40, 0); break;
          case col_hectares: m.add("AREA_HA", 'N', 12, 2); break;
          case col_length: m.add("LENGTH_M", 'N', 12, 2); break;
          case col_area: m.add("AREA_M2", 'N', 12, 2); break;
          case col_id: m.add("ID", 'C', 12, 0); break;
          case col_obtype: m.add("OBTYPE", 'C', 12, 0); break;
          case col_stylenum: m.add("STYLENUM", 'N', 8, 0); break;
          default: addColumnFields(m, *this, {c});
        }
      }
      return writeTable(filename, m, [&](DbfRows& out) {
        for (int32_t j = 0; j < count(); ++j) {
          Tgob* g = getItem(j);
          if (!g) continue;
          if (!out.addrow()) return false;
          for (size_t i = 0; i < kept.size(); ++i) {
            const int f = field[i];
            switch (kept[i].col) {
              case col_serial: out.number(f, g->index); break;
              case col_caption: out.text(f, TosText::Bartext(g->fcaption.view())); break;
              case col_hectares: out.number(f, g->getarea() / 10000); break;
              case col_length: out.number(f, g->getlength()); break;
              case col_area: out.number(f, g->getarea()); break;
              case col_id: out.text(f, g->fid); break;
              case col_obtype: out.text(f, knownTypeName(g->obType(), "")); break;
              case col_stylenum: out.number(f, g->styleNumber); break;
              default: out.stored(f, g->rawValue(kept[i].col));
            }
          }
        }
        return true;
      }, said);
    }
    if (type == file_csv) {
      seterr("d");
      log(filename + " " + std::to_string(count()));
      std::string out;
      CsvLine line(out);
      for (const Entry& e : kept) line.cell(e.col < 0 ? colTypeStr(e.col) : columns().getName(e.col), true);
      line.end();
      for (int32_t j = 0; j < count(); ++j) {
        Tgob* g = getItem(j);
        if (!g) continue;
        for (const Entry& e : kept) {
          const Tcolumn* c = e.col >= 0 ? column(e.col) : nullptr;
          if (e.col == col_caption || (c && c->datatype() == ftString))
            line.cell(TosText::Bartext(gobValue(*g, e.col)), true);
          else if (c && c->datatype() == ftFloat)
            line.cell(os->DoubleToStrUK(dra::storedNumber(g->rawValue(e.col)), c->decplaces));
          else
            line.cell(gobValue(*g, e.col));
        }
        line.end();
      }
      bool ok = writeText(filename, out, said);
      log("end saveAttributes");
      return ok;
    }
    log("SaveAttributes: " + filename + " is not a drawing, dBase table or CSV text; nothing written");
    return false;
  }();
  return exportResult(*this, written, said);
}

// A new drawing of copies of every object with only the listed data columns, their values moved
// as stored; virtual entries need no column, the objects carry them.
bool TgobArray::saveSelectionAsDrawing(const std::string& filename, const TiList& dataCols, std::string& said) {
  TgobArray out;
  for (int32_t c : dataCols) out.columns().Add(column(c)->datatype())->assign(*column(c));
  out.setlengthOfArray(count());
  for (int32_t j = 0; j < count(); ++j) {
    Tgob* g = getItem(j);
    if (!g) continue;
    out.add(j);
    Tgob& copy = *out.slot(j);
    copy.assign(*g);
    copy.getDataList().clear();
    for (size_t i = 0; i < dataCols.size(); ++i) copy.setcol(static_cast<int32_t>(i), g->rawValue(dataCols[i]));
  }
  if (SaveDraFile(out, filename)) return true;
  said = out.err();
  return false;
}
