// The storage writers over the file a user already has: CSV exports, a database saved as another
// file and the workbook's exports go through links, reach every name of a file of two, keep
// owner, mode and attributes, and refuse a read-only file by name.
#include <gtest/gtest.h>

#include <string>

#include "core/Tzip.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_dbase.h"
#include "tests/platform/savecases.h"
#include "tests/support/log_since.h"
#include "tests/storage/sqlite_fixture.h"

namespace {
// Fixture over SqliteFixture that gathers the messages and the log lines written since the last
// mark, so the shared save checker can read what each writer said and then reset it.
struct StorageSaves : SqliteFixture {
  // Puts a newline after each message, then appends the log lines recorded since the last mark.
  std::string said() const {
    std::string out;
    for (const auto& m : messages) out += m + "\n";
    return out + log.lines();
  }
  // Clears the messages and moves the log mark forward, so the next writer's output starts empty.
  void forget() {
    messages.clear();
    log.mark();
  }
  testenv::LogSince log;
};

TEST_F(StorageSaves, EveryWriterKeepsTheUsersFile) {
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(freshPath("rows.db")));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a TEXT, b INTEGER); INSERT INTO t VALUES ('one', 1), ('two', 2)"));
  // The cursor is opened after the insert, so it reads both rows of t.
  TliteRead cursor(db.get(), "t");

  // Builds the smallest workbook that works: sheet S points through rId1 in the rels file to
  // sheet1.xml, whose A1 holds "name" and A2 holds "Oslo".
  Tzip zip;
  zip.add(testenv::writeFile("book/workbook.xml",
                             "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
          "xl/workbook.xml");
  zip.add(testenv::writeFile("book/rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                          "Target=\"worksheets/sheet1.xml\"/></Relationships>"),
          "xl/_rels/workbook.xml.rels");
  zip.add(testenv::writeFile("book/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name"
                                                "</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Oslo"
                                                "</t></is></c></row></sheetData></worksheet>"),
          "xl/worksheets/sheet1.xml");
  const std::string book = testenv::tempDir() + "book.xlsx";
  zip.zip(book);
  TxlsxRead workbook;
  ASSERT_TRUE(workbook.open(book));
  ASSERT_TRUE(workbook.setSheet("S"));

  // A table of two rows to export.
  TdbfMake make;
  // NAME is a character field 12 wide, and NUM is numeric, 4 wide, with no decimals.
  make.add("NAME", 'C', 12, 0);
  make.add("NUM", 'N', 4, 0);
  const std::string tableFile = freshPath("table.dbf");
  ASSERT_TRUE(make.save(tableFile));
  {
    Tdbf t;
    t.setfname(tableFile);
    // Each name gets a new row, and NUM is set to that row's index plus one.
    for (const char* name : {"Bergen", "Tromso"}) {
      const int row = t.addrow();
      t.setStringValue(0, row, name);
      t.setIntegerValue(1, row, row + 1);
    }
  }

  // Each entry pairs a file name with a writer that saves to a given path; said and forget let the
  // checker read and clear the output between writers.
  savecases::expectEveryWriterKeepsTheUsersFile(
      {{"table.csv", [&](const std::string& f) { return db->SaveAsCSV(f, "t", {}); }},
       {"cursor.csv", [&](const std::string& f) { return cursor.SaveAsCSV(f, ""); }},
       {"copy.db", [&](const std::string& f) { return db->saveAs(f); }, false},
       {"sheet.csv", [&](const std::string& f) { return workbook.saveToCsv(f); }},
       {"sheet.dbf", [&](const std::string& f) { return workbook.saveToDbf(f); }},
       {"rows.csv",
        [&](const std::string& f) {
          // Opens the table again inside the writer, so it reads the file as it was saved in the
          // block above.
          Tdbf t;
          t.setfname(tableFile);
          return t.saveAsCSV(f, true, {});
        }}},
      [&] { return said(); }, [&] { forget(); });
}
}  // namespace
