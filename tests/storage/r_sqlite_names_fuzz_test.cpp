// Random names against the command-line tool: tables and columns named from a pool of spellings
// that ASCII case, Unicode case (ß/ẞ/SS, Turkish I, final sigma), composed and decomposed letters,
// full-width letters, quotes and trailing spaces join or keep apart, with indices, triggers and
// views on them. Every member that moves, copies or renames tables or rearranges columns answers as
// the tool's own statements do and leaves both files as they leave them; a refusal changes nothing.
#include <cctype>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace names_fuzz_test {

// The engine's own fold, written out here so that the expectation does not ask the code under test.
std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
bool same(const std::string& a, const std::string& b) { return fold(a) == fold(b); }
std::string id(const std::string& n) {
  std::string out = "\"";
  for (char c : n) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
std::string lit(const std::string& n) {
  std::string out = "'";
  for (char c : n) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

const std::vector<std::string> kTables = {
    "Stra\xc3\x9f" "e", "STRASSE", "STRA\xc3\x9f" "E", "stra\xc3\x9f" "e", "strasse", "STRA\xe1\xba\x9e" "E",
    "\xc3\xa4rger", "\xc3\x84RGER", "\xc3\x84rger", "\xc3\xa4RGER", "\xce\xa3", "\xcf\x83", "\xcf\x82", "\xc4\xb0l", "il", "IL",
    "\xc4\xb1l", "caf\xc3\xa9", "cafe\xcc\x81", "CAF\xc3\x89", "CAFE\xcc\x81", "\xef\xbc\xa1", "\xef\xbd\x81", "a", "A", "a b",
    "a b ", "A B ", "it's", "IT'S", "q\"x", "Q\"X", "t`x", "T`X"};
const std::vector<std::string> kColumns = {
    "Stra\xc3\x9f" "e", "STRASSE", "Strasse", "STRA\xc3\x9f" "E", "Ma\xc3\x9f" "e", "Masse", "MASSE", "\xc3\xa4", "\xc3\x84",
    "\xce\xa3", "\xcf\x83", "\xcf\x82", "\xc4\xb0", "i", "I", "\xc4\xb1", "\xc3\xa9", "e\xcc\x81", "\xef\xbc\xa1", "\xef\xbd\x81",
    "a b", "a b ", "x\"y", "k", "K"};

struct Trng {
  std::mt19937 g;
  explicit Trng(unsigned seed) : g(seed) {}
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(g); }
  bool chance(int percent) { return int(below(100)) < percent; }
  const std::string& pick(const std::vector<std::string>& v) { return v[below(v.size())]; }
  // Up to `n` names of the pool that the engine keeps apart.
  std::vector<std::string> apart(const std::vector<std::string>& pool, size_t n) {
    std::vector<std::string> out;
    for (int tries = 0; out.size() < n && tries < 50; ++tries) {
      const std::string& c = pick(pool);
      if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return same(o, c); })) out.push_back(c);
    }
    return out;
  }
  // The name with its ASCII letters' case changed at random: the same name to the engine.
  std::string flipped(std::string s) {
    for (char& c : s)
      if (std::isalpha(static_cast<unsigned char>(c)) && !(static_cast<unsigned char>(c) & 0x80) && chance(50))
        c = char(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
    return s;
  }
};

// A table of the generated files: its name, columns, and which companions it has.
struct Ttable {
  std::string name;
  int columns = 2;  // v, w, and x where 3
  bool index = false, trigger = false, view = false;
  std::string spelled;  // how its view and trigger name it: the same name to the engine
};
struct Tfile {
  std::string prefix;  // companions' names: h at home, o or H (home's to the engine) in the other file
  std::vector<Ttable> tables;
  const Ttable* find(const std::string& n) const {
    for (const Ttable& t : tables)
      if (same(t.name, n)) return &t;
    return nullptr;
  }
  std::string script() const {
    std::string s;
    for (size_t i = 0; i < tables.size(); ++i) {
      const Ttable& t = tables[i];
      s += "CREATE TABLE " + id(t.name) + "(v TEXT, w INT" + (t.columns == 3 ? ", x" : "") + ");";
      s += "INSERT INTO " + id(t.name) + "(v, w) VALUES ('" + prefix + std::to_string(i) + "a', " + std::to_string(i) + "), ('" +
           prefix + std::to_string(i) + "b', " + std::to_string(i + 10) + ");";
      s += companions(t, t.name, "", i);
      if (t.view) s += "CREATE VIEW " + id(prefix + "v" + std::to_string(i)) + " AS SELECT v FROM " + id(t.spelled) + ";";
    }
    return s;
  }
  // The index and trigger of table `t`, made on it under the name `as` in schema `schema`.
  std::string companions(const Ttable& t, const std::string& as, const std::string& schema, size_t i) const {
    std::string s;
    const std::string at = schema.empty() ? "" : schema + ".";
    if (t.index) s += "CREATE INDEX " + at + id(prefix + "i" + std::to_string(i)) + " ON " + id(as) + "(v);";
    if (t.trigger)
      s += "CREATE TRIGGER " + at + id(prefix + "t" + std::to_string(i)) + " AFTER UPDATE OF w ON " + id(as) +
           " BEGIN UPDATE " + id(same(as, t.name) ? t.spelled : as) + " SET v = v WHERE 0; END;";
    return s;
  }
  std::string companionsOf(const std::string& n, const std::string& as, const std::string& schema) const {
    for (size_t i = 0; i < tables.size(); ++i)
      if (same(tables[i].name, n)) return companions(tables[i], as, schema, i);
    return "";
  }
};

Tfile randomFile(Trng& r, const std::string& prefix, size_t most) {
  Tfile f{prefix, {}};
  for (const std::string& n : r.apart(kTables, 1 + r.below(most))) {
    Ttable t{n, r.chance(25) ? 3 : 2, r.chance(50), r.chance(40), prefix == "h" && r.chance(40), r.flipped(n)};
    f.tables.push_back(t);
  }
  return f;
}

struct NamesFuzz : SqliteFixture {
  static std::string state(const std::string& file) {
    std::string script;
    for (const std::string& name :
         lines(cliQuery(file, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name;"))) {
      if (name.empty()) continue;
      script += "SELECT " + lit(name) + ", (SELECT group_concat(name, '|') FROM pragma_table_info(" + lit(name) +
                ")); SELECT * FROM " + id(name) + " ORDER BY 1;\n";
    }
    return script.empty() ? "" : cliQuery(file, script);
  }
  static std::string objects(const std::string& file, bool named = true) {
    return cliQuery(file, named ? "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name;"
                                : "SELECT type, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY 1, 2;");
  }
};

struct Tcase {
  std::string id;
  std::string home, other;  // the files' scripts
  std::string temp;         // statements of the member's own connection before it is called
  std::function<bool(TliteDB&, const std::string&)> call;
  std::string tool;  // the same by the tool's statements on home, other attached as o
  bool objectsAsBefore = false;  // the member keeps the file's indices and triggers as they were
  // Indices and triggers carried where one of that name (to the engine) is there already come
  // under a free name: compared by their tables alone.
  bool freeNames = false;
  bool objectsUnchecked = false;  // which companions a copy of some columns carries is not modelled
};

// The count of cases whose answer or files differ from the tool's.
int run(NamesFuzz& f, const std::vector<Tcase>& cases) {
  int differ = 0;
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string home = f.freshPath("home.db"), other = f.freshPath("other.db");
    if (!f.cli(home, c.home) || !f.cli(other, c.other)) {
      ADD_FAILURE() << "fixture";
      continue;
    }
    const std::string toolHome = f.copyOf(home, "toolhome.db"), toolOther = f.copyOf(other, "toolother.db");
    const bool toolOk = f.cli(toolHome, ".bail on\nATTACH " + lit(toolOther) + " AS o;\n" + c.temp + "\nBEGIN;\n" + c.tool + "\nCOMMIT;\n");
    const std::string homeBefore = f.state(home), otherBefore = f.state(other), objectsBefore = f.objects(home),
                      otherObjectsBefore = f.objects(other);
    f.messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      if (!db->setfile(home)) {
        ADD_FAILURE() << "open";
        continue;
      }
      if (!c.temp.empty() && !db->ExecSQL(c.temp)) ADD_FAILURE() << "temp";
      ok = c.call(*db, other);
    }
    const std::string said = f.messages.empty() ? "" : f.messages[0];
    bool agrees = true;
    const auto check = [&](bool good, const std::string& what) {
      if (!good) {
        agrees = false;
        ADD_FAILURE() << what << " (member " << ok << ", tool " << toolOk << ") " << said;
      }
    };
    if (!ok) {
      check(f.state(home) == homeBefore && f.objects(home) == objectsBefore, "a refusal changed home");
      check(f.state(other) == otherBefore && f.objects(other) == otherObjectsBefore, "a refusal changed other");
    }
    check(ok == toolOk || (!ok && !c.temp.empty()), "answer");
    if (ok) {
      check(f.state(home) == f.state(toolHome), "home: " + f.state(home) + "\n  tool: " + f.state(toolHome));
      check(f.state(other) == f.state(toolOther), "other: " + f.state(other) + "\n  tool: " + f.state(toolOther));
    }
    if (ok && !c.objectsUnchecked) {
      if (c.objectsAsBefore)
        check(f.objects(home) == objectsBefore, "objects " + f.objects(home) + "\n  before: " + objectsBefore);
      else
        check(f.objects(home, !c.freeNames) == f.objects(toolHome, !c.freeNames),
              "objects " + f.objects(home) + "\n  tool: " + f.objects(toolHome));
      check(f.objects(other, !c.freeNames) == f.objects(toolOther, !c.freeNames),
            "other objects " + f.objects(other) + "\n  tool: " + f.objects(toolOther));
    }
    check(f.cliQuery(home, "PRAGMA integrity_check;") == "ok" && f.cliQuery(other, "PRAGMA integrity_check;") == "ok", "sound");
    differ += !agrees;
  }
  return differ;
}

const char* const kFail = "SELECT * FROM kestrova_no_such_table;";

// A TEMP trigger of the member's own connection on one of home's tables, now and then.
std::string tempTrigger(Trng& r, const Tfile& home) {
  if (home.tables.empty() || !r.chance(15)) return "";
  return "CREATE TEMP TRIGGER tt AFTER INSERT ON main." + id(home.tables[0].name) +
         " BEGIN SELECT 1; END;";
}

std::vector<Tcase> tableCases(unsigned seed, int n) {
  Trng r(seed);
  std::vector<Tcase> out;
  for (int k = 0; k < n; ++k) {
    // Now and then the other file's indices and triggers take names the engine takes as home's.
    const Tfile home = randomFile(r, "h", 3), other = randomFile(r, r.chance(30) ? "H" : "o", 3);
    Tcase c{"", home.script(), other.script(), tempTrigger(r, home), {}, "", false, other.prefix == "H"};
    // The tool's statements make the carried companions under names free in both files.
    Tfile theirs = other, ours = home;
    theirs.prefix = "o";
    ours.prefix = c.freeNames ? "e" : "h";
    const auto mineOrAny = [&](const Tfile& f) {
      return r.chance(70) ? r.flipped(f.tables[r.below(f.tables.size())].name) : r.pick(kTables);
    };
    switch (r.below(6)) {
      case 0: {  // ImportTable
        const std::string t = mineOrAny(other), l = r.chance(50) ? mineOrAny(home) : r.pick(kTables);
        const std::string final = same(l, t) ? t : l;
        c.id = "ImportTable " + l + " <- " + t;
        c.call = [=](TliteDB& d, const std::string& o) { return d.ImportTable(l, o, t); };
        c.tool = "DROP TABLE IF EXISTS main." + id(l) + "; CREATE TABLE main." + id(final) + " AS SELECT * FROM o." + id(t) +
                 ";" + (other.find(t) ? theirs.companionsOf(t, final, "main") : kFail);
        break;
      }
      case 1: {  // ImportTables
        std::vector<std::string> names;
        for (size_t i = 0, m = 1 + r.below(3); i < m; ++i) names.push_back(mineOrAny(other));
        TStringList list;
        c.id = "ImportTables";
        std::vector<std::string> seen;
        for (const std::string& n : names) {
          list.add(n);
          c.id += " " + n;
          if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return same(s, n); })) continue;
          seen.push_back(n);
          c.tool += "DROP TABLE IF EXISTS main." + id(n) + "; CREATE TABLE main." + id(n) + " AS SELECT * FROM o." + id(n) + ";" +
                    (other.find(n) ? theirs.companionsOf(n, n, "main") : kFail);
        }
        c.call = [=](TliteDB& d, const std::string& o) { return d.ImportTables(o, list); };
        break;
      }
      case 2: {  // Replace
        c.id = "Replace";
        for (const Ttable& t : home.tables) c.tool += "DROP TABLE main." + id(t.name) + ";";
        for (const Ttable& t : other.tables)
          c.tool += "CREATE TABLE main." + id(t.name) + " AS SELECT * FROM o." + id(t.name) + ";" +
                    theirs.companionsOf(t.name, t.name, "main");
        // A view of the user's on a table the other file does not have is not left broken.
        for (const Ttable& t : home.tables)
          if (t.view && !other.find(t.name)) c.tool += kFail;
        c.call = [](TliteDB& d, const std::string& o) { return d.Replace(o); };
        break;
      }
      case 3: {  // ExportTable
        const std::string l = mineOrAny(home), t = r.chance(50) ? mineOrAny(other) : mineOrAny(home);
        c.id = "ExportTable " + l + " -> " + t;
        c.call = [=](TliteDB& d, const std::string& o) { return d.ExportTable(l, o, t); };
        const Ttable* mine = home.find(l);
        const bool present = other.find(t) != nullptr;
        if (!mine) c.tool = kFail;
        else if (present && !same(l, t))
          c.tool = "INSERT INTO o." + id(t) + " SELECT * FROM main." + id(l) + ";";
        else {
          const std::string final = same(l, t) ? l : t;
          c.tool = (present ? "DROP TABLE o." + id(t) + ";" : "") + "CREATE TABLE o." + id(final) + " AS SELECT * FROM main." +
                   id(l) + ";" + ours.companionsOf(l, final, "o");
        }
        break;
      }
      case 4: {  // renameTable
        const std::string a = mineOrAny(home), b = r.chance(30) ? r.flipped(a) : mineOrAny(home);
        c.id = "renameTable " + a + " -> " + b;
        c.call = [=](TliteDB& d, const std::string&) { return d.renameTable(a, b); };
        c.tool = "ALTER TABLE main." + id(a) + " RENAME TO " + id(b) + ";";
        break;
      }
      default: {  // copyTable
        const std::string a = mineOrAny(home), b = r.chance(20) ? r.flipped(a) : r.pick(kTables);
        c.id = "copyTable " + a + " -> " + b;
        c.call = [=](TliteDB& d, const std::string&) { return d.copyTable(a, b); };
        c.tool = same(a, b) ? std::string(kFail)
                            : "DROP TABLE IF EXISTS main." + id(b) + "; CREATE TABLE main." + id(b) + " AS SELECT * FROM main." +
                                  id(a) + ";";
        break;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Another seed or more cases from the environment, for a longer search by hand.
unsigned seedOr(unsigned seed) {
  const char* s = std::getenv("KESTROVA_NAMES_SEED");
  return s ? unsigned(std::strtoul(s, nullptr, 10)) : seed;
}
int casesOr(int n) {
  const char* s = std::getenv("KESTROVA_NAMES_CASES");
  return s ? std::atoi(s) : n;
}

TEST_F(NamesFuzz, TableMembersAgreeWithTheToolOnRandomNames) {
  const std::vector<Tcase> cases = tableCases(seedOr(20261215), casesOr(100));
  EXPECT_EQ(run(*this, cases), 0);
}

// Table c with columns the engine keeps apart, and now and then an index, a view and a trigger on
// some of them.
struct Tcolumns {
  std::vector<std::string> names;
  bool key = false;
  std::string script;
  // The column the engine takes as `n`, empty when none.
  std::string stored(const std::string& n) const {
    for (const std::string& c : names)
      if (same(c, n)) return c;
    return "";
  }
};

Tcolumns randomColumns(Trng& r) {
  Tcolumns t;
  t.key = r.chance(40);
  t.names = r.apart(kColumns, 3 + r.below(3));
  if (t.key) t.names.insert(t.names.begin(), "id");
  std::string defs, values[2];
  for (const std::string& n : t.names) {
    defs += (defs.empty() ? "" : ", ") + id(n) + (n == "id" && t.key ? " INTEGER PRIMARY KEY" : " TEXT");
    for (int row = 0; row < 2; ++row)
      values[row] += (values[row].empty() ? "" : ", ") + (n == "id" && t.key ? std::to_string(row + 1) : lit(n + std::to_string(row)));
  }
  t.script = "CREATE TABLE c(" + defs + "); INSERT INTO c VALUES (" + values[0] + "), (" + values[1] + ");";
  // Named in their texts now and then in another ASCII case: the same column to the engine.
  if (r.chance(30)) t.script += "CREATE INDEX ci ON c(" + id(r.flipped(r.pick(t.names))) + ");";
  if (r.chance(30)) t.script += "CREATE VIEW cv AS SELECT " + id(r.flipped(r.pick(t.names))) + " FROM c;";
  if (r.chance(30))
    t.script += "CREATE TRIGGER ct AFTER UPDATE OF " + id(r.flipped(r.pick(t.names))) + " ON c BEGIN SELECT new." +
                id(r.flipped(r.pick(t.names))) + "; END;";
  return t;
}

// The tool's rebuild of c with the stored columns `kept` in that order.
std::string rebuild(const std::vector<std::string>& kept) {
  std::string cols;
  for (const std::string& k : kept) cols += (cols.empty() ? "" : ", ") + id(k);
  return "PRAGMA legacy_alter_table = ON; CREATE TABLE kestrova_n AS SELECT " + cols +
         " FROM c; DROP TABLE c; ALTER TABLE kestrova_n RENAME TO c;";
}

std::vector<Tcase> columnCases(unsigned seed, int n) {
  Trng r(seed);
  std::vector<Tcase> out;
  for (int k = 0; k < n; ++k) {
    const Tcolumns t = randomColumns(r);
    Tcase c{"", t.script, "CREATE TABLE kept(v);", "", {}, "", false};
    const auto anyName = [&] { return r.chance(75) ? r.flipped(r.pick(t.names)) : r.pick(kColumns); };
    switch (r.below(7)) {
      case 0: {
        const std::string a = anyName(), b = anyName();
        c.id = "swapColumns " + a + " " + b;
        c.call = [=](TliteDB& d, const std::string&) { return d.swapColumns("c", a, b); };
        std::vector<std::string> order = t.names;
        const auto ia = std::find(order.begin(), order.end(), t.stored(a)), ib = std::find(order.begin(), order.end(), t.stored(b));
        if (t.stored(a).empty() || t.stored(b).empty()) c.tool = kFail;
        else {
          std::iter_swap(ia, ib);
          c.tool = rebuild(order);
        }
        c.objectsAsBefore = true;
        break;
      }
      case 1: {
        const std::string a = anyName();
        c.id = "DeleteColumn " + a;
        c.call = [=](TliteDB& d, const std::string&) { return d.DeleteColumn("c", a); };
        c.tool = "ALTER TABLE c DROP COLUMN " + id(a) + ";";
        break;
      }
      case 2: {
        std::string bar;
        std::vector<std::string> found;
        for (size_t i = 0, m = 1 + r.below(3); i < m; ++i) {
          const std::string a = anyName();
          bar += (bar.empty() ? "" : "|") + a;
          // A name no column has is read trimmed and unquoted, as the list's format has it.
          std::string piece = a;
          const std::string st = !t.stored(a).empty() ? t.stored(a) : t.stored(TosText::GetnextEx(piece, '|'));
          if (!st.empty() && std::find(found.begin(), found.end(), st) == found.end()) found.push_back(st);
        }
        c.id = "DeleteColumns " + bar;
        c.call = [=](TliteDB& d, const std::string&) { return d.DeleteColumns("c", bar); };
        for (const std::string& f : found) c.tool += "ALTER TABLE c DROP COLUMN " + id(f) + ";";
        if (found.empty()) c.tool = kFail;
        break;
      }
      case 3: {
        std::vector<std::string> wanted, kept;
        for (size_t i = 0, m = 1 + r.below(t.names.size() + 1); i < m; ++i) {
          const std::string a = anyName();
          const std::string st = t.stored(a);
          if (!st.empty() && std::find(kept.begin(), kept.end(), st) != kept.end()) continue;
          wanted.push_back(a);
          if (!st.empty()) kept.push_back(st);
        }
        TStringList list;
        c.id = "ReorderColumns";
        for (const std::string& w : wanted) {
          list.add(w);
          c.id += " " + w;
        }
        c.call = [=](TliteDB& d, const std::string&) { return d.ReorderColumns("c", list); };
        for (const std::string& n : t.names)
          if (std::find(kept.begin(), kept.end(), n) == kept.end()) c.tool += "ALTER TABLE c DROP COLUMN " + id(n) + ";";
        c.tool += kept.empty() ? std::string(kFail) : rebuild(kept);
        c.objectsAsBefore = true;
        break;
      }
      case 5:
      case 6: {  // the wanted columns imported from the other file, or exported into it
        const bool import = r.below(2) == 0;
        std::vector<std::string> kept;
        TStringList list;
        c.id = import ? "ImportTable w <- c with" : "ExportTable c -> w with";
        for (size_t i = 0, m = 1 + r.below(3); i < m; ++i) {
          const std::string a = anyName();
          list.add(a);
          c.id += " " + a;
          const std::string st = t.stored(a);
          if (!st.empty() && std::find(kept.begin(), kept.end(), st) == kept.end()) kept.push_back(st);
        }
        std::string cols;
        for (const std::string& st : kept) cols += (cols.empty() ? "" : ", ") + id(st);
        if (import) {
          std::swap(c.home, c.other);
          c.call = [=](TliteDB& d, const std::string& o) { return d.ImportTable("w", o, "c", {}, &list); };
          c.tool = kept.empty() ? std::string(kFail) : "CREATE TABLE main.w AS SELECT " + cols + " FROM o.c;";
        } else {
          c.call = [=](TliteDB& d, const std::string& o) { return d.ExportTable("c", o, "w", {}, &list); };
          c.tool = kept.empty() ? std::string(kFail) : "CREATE TABLE o.w AS SELECT " + cols + " FROM main.c;";
        }
        c.objectsUnchecked = true;
        break;
      }
      default: {
        std::vector<std::string> kept;
        TStringList list;
        c.id = "copyTable c c2 with";
        for (size_t i = 0, m = 1 + r.below(3); i < m; ++i) {
          const std::string a = anyName();
          list.add(a);
          c.id += " " + a;
          const std::string st = t.stored(a);
          if (!st.empty() && std::find(kept.begin(), kept.end(), st) == kept.end()) kept.push_back(st);
        }
        c.call = [=](TliteDB& d, const std::string&) { return d.copyTable("c", "c2", {}, list); };
        std::string cols;
        for (const std::string& st : kept) cols += (cols.empty() ? "" : ", ") + id(st);
        c.tool = kept.empty() ? std::string(kFail) : "CREATE TABLE c2 AS SELECT " + cols + " FROM c;";
        break;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

TEST_F(NamesFuzz, ColumnMembersAgreeWithTheToolOnRandomNames) {
  const std::vector<Tcase> cases = columnCases(seedOr(1215), casesOr(100));
  EXPECT_EQ(run(*this, cases), 0);
}

}  // namespace names_fuzz_test
