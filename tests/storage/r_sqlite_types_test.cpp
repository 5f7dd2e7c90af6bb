// Declared column types: every type name written here reads back as the code that wrote it,
// through a real table; other programs' declared types map by the affinity rules.
#include "tests/storage/sqlite_fixture.h"

#include <string>

namespace {
using DeclaredTypes = SqliteFixture;

TEST_F(DeclaredTypes, EveryWrittenTypeReadsBackThroughARealTable) {
  auto db = openNew("types.db");
  // Codes whose name is shared read back as the family's own code.
  auto expected = [](int code) {
    // Codes outside the shared-name families map to themselves, so a new code that shares a name
    // must be added here or its column check fails.
    switch (code) {
      case ftSmallint: case ftWord: case ftcardinal: return int(ftInteger);
      case ftJpeg: return int(ftGraphic);
      default: return code;
    }
  };
  const int codes[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftDouble, ftcardinal, ftDate,
                       ftTime, ftDateTime, ftBlob, ftMemo, ftGraphic, ftByte, ftLinear, ftArea,
                       ftPaperLinear, ftNotes, ftColour, ftPercent, ftFile, ftXYvalues, ftJpeg,
                       ftPolyXYvalues, ftGMT, ftFilename};
  db->startTable("all types");
  for (int c : codes) db->addField("c" + std::to_string(c), c);
  // finishTable reports success with a non-negative result.
  ASSERT_GE(db->finishTable(), 0);
  for (int c : codes) {
    SCOPED_TRACE(c);
    const std::string name = TsqlBase::TypeName(c);
    // The name alone must give back the code, so no other information is stored with the declared
    // type.
    EXPECT_EQ(TsqlBase::TypeCode(name), expected(c));
    EXPECT_EQ(db->ColumnType("all types", "c" + std::to_string(c)), expected(c));
    EXPECT_EQ(TsqlBase::TypeName(TsqlBase::TypeCode(name)), name);
  }
  // Key types: the declared type is reported without its constraints.
  EXPECT_EQ(TsqlBase::TypeCode(TsqlBase::TypeName(ftAutoInc)), ftAutoInc);
  // The full declaration, constraints and all, still maps to ftAutoInc.
  EXPECT_EQ(TsqlBase::TypeCode("integer primary key autoincrement"), ftAutoInc);
  EXPECT_EQ(TsqlBase::TypeCode(TsqlBase::TypeName(ftPrimaryKey)), ftPrimaryKey);
  // A name that matches nothing falls back to ftString.
  EXPECT_EQ(TsqlBase::TypeCode("no such type"), ftString);
}

TEST_F(DeclaredTypes, OtherProgramsTypesMapByAffinity) {
  std::string path = freshPath("foreign.db");
  // The table is made by the sqlite3 tool rather than our code, so these declared types were never
  // written by TypeName.
  ASSERT_TRUE(cli(path,
                  "CREATE TABLE f(a integer, b BIGINT, c POINT, d VARCHAR(40), e NUMERIC, f DOUBLE PRECISION,"
                  " g GEOMETRY, h MULTIPOLYGON, i, j MULTIPOINT, k my_blob_type, l DATETIME, m TINYINT,"
                  " n CLOB, o REAL, p DATE, q \"\xc4\xb1nteger\", r \"\xef\xac\x82oat\", s \"t\xc4\xb1nytext\");"));
  struct Case {
    const char* col;
    int code;
  } cases[] = {{"a", ftInteger}, {"b", ftInteger}, {"c", ftBlob},   {"d", ftString},
               {"e", ftDouble},  {"f", ftDouble},  {"g", ftDouble}, {"h", ftBlob},
               {"i", ftDouble},  {"j", ftInteger}, {"k", ftBlob},   {"l", ftDateTime},
               {"m", ftByte},    {"n", ftString},  {"o", ftDouble}, {"p", ftDouble},
               // The engine upper-cases ASCII only: no INT in dotless-i ınteger, a TEXT in tınytext.
               {"q", ftDouble},  {"r", ftDouble},  {"s", ftString}};
  // The reader only opens the tool's file and never creates the table itself.
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  for (auto& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(db->ColumnType("f", c.col), c.code);
  }
  // A column the table lacks gives 0 rather than any type code.
  EXPECT_EQ(db->ColumnType("f", "missing"), 0);
  EXPECT_TRUE(db->isBlob("f", "k"));
  EXPECT_FALSE(db->isBlob("f", "j"));
  // "blob" is matched in any case inside a longer name, so MULTIPOINT is not taken as a blob name.
  EXPECT_TRUE(TliteDB::validBlobName("xBlObx"));
  EXPECT_FALSE(TliteDB::validBlobName("MULTIPOINT"));
}

// Out-of-range codes, 1000 and -1 here, fall into family 1, the same family as ftBoolean.
TEST_F(DeclaredTypes, GenericFamilies) {
  struct Case {
    int code, family;
  } cases[] = {{ftBoolean, 1}, {ftAutoInc, 1}, {ftPercent, 3}, {ftJpeg, 1}, {ftArea, 6},
               {ftPolyXYvalues, 15}, {ftNotes, 15}, {1000, 1}, {-1, 1}};
  for (auto c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(TsqlBase::genericType(c.code), c.family);
  }
  EXPECT_EQ(Tos::dataTypeStr(ftWidestring), "string");
  EXPECT_EQ(Tos::dataTypeStr(ftPolyXYvalues), "coordinates");
  // ftBytes has no text name, so it gives an empty string.
  EXPECT_EQ(Tos::dataTypeStr(ftBytes), "");
  // "Integer" is not a name dataTypeStr gives, so it falls back to ftString.
  EXPECT_EQ(Tos::dataTypeFromStr("Integer"), ftString);
  // For these codes, the text name and its reverse lookup round-trip exactly.
  for (int c : {1, 3, 5, 6, 9, 11, 19}) EXPECT_EQ(Tos::dataTypeFromStr(Tos::dataTypeStr(c)), c);
}

TEST_F(DeclaredTypes, PrimaryKeyIsFoundFromTheTableNotTheDeclaredType) {
  auto db = openNew("pk.db");
  // The key is declared in the table's constraints, not in a type name that TypeCode would
  // recognise.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE k(name TEXT, id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE nokey(a)"));
  EXPECT_EQ(db->getPrimaryCol("k"), "id");
  // The column name is matched without regard to case, so "ID" finds id.
  EXPECT_TRUE(db->isPrimary("k", "ID"));
  EXPECT_FALSE(db->isPrimary("k", "name"));
  // A table with no primary key gives an empty column name.
  EXPECT_EQ(db->getPrimaryCol("nokey"), "");
}
}  // namespace
