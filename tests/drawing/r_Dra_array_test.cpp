// TgobArray as a container: creating, handing in, deleting and ordering objects with their
// ownership, columns kept in step with the values, lookups, bounds, settings and files.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TQYini.h"
#include "platform/files.h"
#include "storage/r_Data.h"
#include "tests/drawing/drafixture.h"

namespace {
using drafix::box;
using drafix::DraTest;

// Returns an object's value list as plain strings, so a whole list can be compared in one
// assertion.
std::vector<std::string> lines(Tgob& g) { return g.getDataList().lines(); }

// A plain add() fills each value list with the columns' defaults in column order, leaves uid at 0
// and points the object's g back at the array.
TEST_F(DraTest, NewObjectsTakeTheColumnDefaults) {
  TgobArray d;
  d.addColumn("a", "1", ftString);
  d.addColumn("b", "", ftString);
  int32_t i = d.add();
  EXPECT_EQ(lines(*d.slot(i)), (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(d.slot(i)->uid, 0u);
  EXPECT_EQ(d.slot(i)->g, &d);
}

// Adding a column brings every value list to the new column count: lists that are too short are
// padded and lists that are too long are cut, and only then is the new default put last.
TEST_F(DraTest, AddColumnPadsOrCutsEveryValueList) {
  TgobArray d;
  d.addColumn("a", "", ftString);
  d.addColumn("b", "", ftString);
  // Gives the three objects 0, 1 and 3 values against 2 columns: two lists too short and one too
  // long.
  for (int n : {0, 1, 3}) {
    Tgob& g = *d.slot(d.add());
    g.getDataList().clear();
    for (int k = 0; k < n; ++k) g.getDataList().add("v" + std::to_string(k));
  }
  // addColumn returns the new column's index, here 2.
  EXPECT_EQ(d.addColumn("c", "def", ftString), 2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(d.slot(i)->getDataList().count(), 3);
    EXPECT_EQ(d.slot(i)->getDataList()[2], "def");
  }
  // The third object's "v2" is gone: its list was cut to 2 entries before "def" was added as the
  // third.
  EXPECT_EQ(lines(*d.slot(2)), (std::vector<std::string>{"v0", "v1", "def"}));
}

// insertColumn with 0 goes first, while -1 and an index past the end both append; every existing
// object gets the default at the same position.
TEST_F(DraTest, InsertColumnPlacesTheDefault) {
  TgobArray d;
  d.addColumn("a", "x", ftString);
  d.addColumn("b", "y", ftString);
  d.add();
  d.add();
  d.insertColumn(0, "first", "f", ftString, 0);
  // Asks for 4 decimals, but the check below finds 2 on this appended column.
  d.insertColumn(-1, "last", "", ftFloat, 4);
  d.insertColumn(99, "beyond", "e", ftString);
  ASSERT_EQ(d.columnCount(), 5);
  EXPECT_EQ(d.columns().getName(0), "first");
  EXPECT_EQ(d.column(3)->decplaces, 2) << "an appended column keeps 2 decimals";
  EXPECT_EQ(d.columns().getName(4), "beyond");
  // Traced: x,y becomes f,x,y, then f,x,y,"" and then f,x,y,"",e.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(lines(*d.slot(i)), (std::vector<std::string>{"f", "x", "y", "", "e"}));
}

// Swapping and deleting columns moves or removes the matching value in every object's list.
TEST_F(DraTest, ColumnEditsKeepValuesInStep) {
  TgobArray d;
  for (const char* n : {"a", "b", "c", "d"}) d.addColumn(n, n, ftString);
  Tgob& g = *d.slot(d.add());
  Tgob& shortList = *d.slot(d.add());
  shortList.getDataList().clear();
  shortList.getDataList().add("only");
  d.swapColumns(0, 2);
  EXPECT_EQ(d.columns().getName(0), "c");
  EXPECT_EQ(lines(g), (std::vector<std::string>{"c", "b", "a", "d"}));
  // A list of one value is padded only as far as the higher swapped index, giving 3 entries, not
  // 4.
  EXPECT_EQ(lines(shortList), (std::vector<std::string>{"", "", "only"}));
  d.DeleteColumn(1);
  EXPECT_EQ(lines(g), (std::vector<std::string>{"c", "a", "d"}));
  // Duplicate indices count once: removing 2 and 0 from c,a,d leaves a.
  d.DeleteColumns({2, 0, 2});
  EXPECT_EQ(lines(g), (std::vector<std::string>{"a"}));
  EXPECT_EQ(d.columns().getName(0), "a");
  // indices outside change nothing
  d.DeleteColumn(5);
  d.DeleteColumn(-1);
  d.swapColumns(0, 3);
  EXPECT_EQ(d.columnCount(), 1);
  EXPECT_EQ(lines(g), (std::vector<std::string>{"a"}));
  // Removing all columns also empties every value list.
  d.DeleteAllColumns();
  EXPECT_EQ(d.columnCount(), 0);
  EXPECT_TRUE(lines(g).empty());
}

// Objects the array made are freed through onDelete, while objects handed in are only taken off
// the list.
TEST_F(DraTest, DeleteFreesOnlyWhatTheDrawingMade) {
  TgobArray d;
  std::vector<Tgob*> deleted;
  d.onDelete = [&](Tgob* g) { deleted.push_back(g); };
  d.add();
  auto mine = std::make_unique<Tgob>();
  EXPECT_EQ(d.add(mine.get()), 1);  // handed in: never freed by the drawing
  d.add();
  EXPECT_FALSE(d.ownsItem(1));
  EXPECT_TRUE(d.ownsItem(2));
  // count() is one past the last slot, so it is refused like -1.
  EXPECT_FALSE(d.Delete(d.count()));
  EXPECT_FALSE(d.Delete(-1));
  EXPECT_TRUE(d.Delete(1));
  EXPECT_TRUE(deleted.empty());
  // The removed object keeps the index it had in the array.
  EXPECT_EQ(mine->index, 1u);  // untouched, still alive
  Tgob* made = d.slot(0);
  EXPECT_TRUE(d.Delete(0));
  EXPECT_EQ(deleted, std::vector<Tgob*>{made});
  ASSERT_EQ(d.count(), 1);
  // The survivor moved down from 1 to 0, and its index field moved with it.
  EXPECT_EQ(d.slot(0)->index, 0u);
  // The drawing still frees its own objects after a hand-over (the sanitizer build sees leaks).
  d.add(mine.get());
  d.add();
  d.clearObjects();
  EXPECT_EQ(d.count(), 0);
}

// A handed-in object gets g set to the array, and setlengthOfArray grows the list with empty slots
// that add can fill later.
TEST_F(DraTest, HandedInObjectsAndSlots) {
  TgobArray d;
  Tgob outside;
  d.parentOwned = true;
  d.add(&outside);
  EXPECT_EQ(outside.g, &d);
  d.setlengthOfArray(4);
  EXPECT_EQ(d.slot(3), nullptr);
  Tgob second;
  EXPECT_EQ(d.add(&second, 3), 3);
  // An index past the array's length is refused with -1.
  EXPECT_EQ(d.add(&second, 9), -1);
  d.add(2);  // into the empty slot
  EXPECT_EQ(d.slot(2)->index, 2u);
  d.setlengthOfArray(1);  // frees the object it made at 2, leaves `second`
  EXPECT_EQ(d.count(), 1);
  // insert(0) puts a new object in front, and every later object is renumbered.
  d.insert(0);
  EXPECT_EQ(d.slot(1), &outside);
  EXPECT_EQ(outside.index, 1u);
  EXPECT_EQ(d.slot(0)->index, 0u);
}

// Reordering calls return where the object ended up, and each one except Exchange renumbers the
// index fields.
TEST_F(DraTest, OrderOperations) {
  TgobArray d;
  for (int i = 0; i < 4; ++i) d.add();
  std::vector<Tgob*> o{d.slot(0), d.slot(1), d.slot(2), d.slot(3)};
  // UpOne on the last of 4 objects returns 4 and leaves the order as it was.
  EXPECT_EQ(d.UpOne(3), 4);  // the top object: nothing moves
  EXPECT_EQ(d.slot(3), o[3]);
  EXPECT_EQ(d.Bringtotop(0), 3);
  EXPECT_EQ(std::vector<Tgob*>({d.slot(0), d.slot(1), d.slot(2), d.slot(3)}),
            std::vector<Tgob*>({o[1], o[2], o[3], o[0]}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.slot(i)->index, uint32_t(i));
  EXPECT_EQ(d.SendToBack(3), 0);
  EXPECT_EQ(d.slot(0), o[0]);
  d.Exchange(0, 1);
  EXPECT_EQ(d.slot(0), o[1]);
  EXPECT_EQ(o[1]->index, 1u) << "Exchange leaves the index fields";
  d.Exchange(0, 7);  // outside: nothing
  EXPECT_EQ(d.slot(0), o[1]);
  EXPECT_EQ(d.IndexOf(o[2]), 2);
  // Passing 2 as the second argument makes the same lookup report nothing.
  EXPECT_EQ(d.IndexOf(o[2], 2), -1);
  // The integer overload matches no object for -1.
  EXPECT_EQ(d.IndexOf(-1), -1);
}

// Each object gets a caption and a first column value containing a comma; objects 0 and 2 get
// parentuid 1.
TEST_F(DraTest, LookupsByValueUidAndParent) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  for (const char* c : {"y", "x", "x"}) {
    Tgob& g = *d.slot(d.add());
    g.fcaption = c;
    g.setcol(0, std::string(c) + ",1");
  }
  d.slot(2)->editDetail().parentuid = 1;
  d.slot(0)->editDetail().parentuid = 1;
  // Two objects have the caption "x"; the lookup gives the first, index 1.
  EXPECT_EQ(d.FindFromDataValue("caption", "x"), 1);
  // A value with a comma is stored in quotes, so the search has to include them.
  EXPECT_EQ(d.FindFromDataValue("name", "\"y,1\""), 0);  // as stored
  EXPECT_EQ(d.FindFromDataValue("no such", "x"), -1);
  // The area column is not searched by value.
  EXPECT_EQ(d.FindFromDataValue(col_area, "x"), -1);
  EXPECT_EQ(d.IndexOf(2), 2);
  EXPECT_EQ(d.findParent(d.slot(2)), 1);
  TiList kids;
  EXPECT_TRUE(d.findChildren(d.slot(1), kids));
  // The children are listed in index order.
  EXPECT_EQ(kids, (TiList{0, 2}));
  EXPECT_FALSE(d.findChildren(d.slot(0), kids));  // uid 0 has no children
}

// For -1, for an index equal to count() and for one far past it, getItem gives null, inView gives
// false and ChangeArea has to return without touching anything.
TEST_F(DraTest, IndicesOutsideTheListAreRefused) {
  TgobArray d;
  d.add(o_polyGon, TpolyXyValues{box(0, 0, 1, 1)});
  for (int bad : {-1, 1, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(d.getItem(bad), nullptr);
    EXPECT_FALSE(d.inView(bad, -10, -10, 10, 10));
    d.ChangeArea(bad);
  }
  EXPECT_TRUE(d.inView(0, 0.5, 0.5, 3, 3));
  d.slot(0)->state = gob_hidden;
  // A hidden object is out of view even when its rectangle overlaps.
  EXPECT_FALSE(d.inView(0, 0.5, 0.5, 3, 3));
}

// Asking getItem for an empty slot calls onGetItem with the requested index in pendingIndex; the
// callback fills the slot and getItem then returns it.
TEST_F(DraTest, EmptySlotsAreAskedFor) {
  TgobArray d;
  d.setlengthOfArray(3);
  d.onGetItem = [&](TgobArray* a) { a->add(a->pendingIndex); };
  ASSERT_NE(d.getItem(1), nullptr);
  EXPECT_EQ(d.getItem(1)->index, 1u);
}

// updateBounds drops empty slots and renumbers what is left before it computes the union of the
// objects' bounds.
TEST_F(DraTest, BoundsDropEmptySlotsAndRenumber) {
  TgobArray d;
  d.add(o_polyGon, TpolyXyValues{box(2, 3, 4, 5)});
  d.setlengthOfArray(3);
  d.add(o_line, Txyvalues{{-1, 1}, {1, 2}});
  d.add(o_point, Txyvalues{{10, 0}});
  d.updateBounds();
  ASSERT_EQ(d.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.slot(i)->index, uint32_t(i));
  // Traced: polygon 2..4 by 3..5, line -1..1 by 1..2 and point (10,0) give x1 -1, y1 0, x2 10 and
  // y2 5.
  EXPECT_EQ(std::vector<double>({d.x1, d.y1, d.x2, d.y2}), std::vector<double>({-1, 0, 10, 5}));
  d.updateBounds(true);  // leaves out objects at or below 0
  // The line (x down to -1) and the point (y 0) are left out, so only the polygon counts.
  EXPECT_EQ(std::vector<double>({d.x1, d.y1, d.x2, d.y2}), std::vector<double>({2, 3, 4, 5}));
  d.slot(0)->xy.edit()[0][0] = {-50, -50};
  d.repairBounds();
  // repairBounds picks up a vertex that was moved after the last update.
  EXPECT_EQ(d.x1, -50);
}

// The settings file is made on first use, removed by clear() and made again by the next ini(); the
// array's destructor removes that second file as well.
TEST_F(DraTest, SettingsTextLivesInATemporaryFile) {
  std::string file;
  {
    TgobArray d;
    d.ini().writestring("settings", "a", "1");
    file = d.ini().filename();
    EXPECT_TRUE(platform::isFile(file));
    d.clear();
    EXPECT_FALSE(platform::isFile(file));
    EXPECT_FALSE(d.hasIni());
    d.ini();
    file = d.ini().filename();
  }
  EXPECT_FALSE(platform::isFile(file));
}

// The drawing copies a file once, refreshes the copy only when asked, refuses anything that is not
// an existing file or a valid object, and deletes its copies with their attachments or on clear().
TEST_F(DraTest, FilesAreCopiedOnceAndTheirCopiesGoWithThem) {
  TgobArray d;
  const std::string f = testenv::writeFile("picture.bmp", "BMbytes");
  std::string copy = d.FindOrAddFile(-1, f, false);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(d.FindOrAddFile(-1, f, false), copy);
  EXPECT_EQ(d.fileList.count(), 1);
  EXPECT_EQ(testenv::readFile(copy), "BMbytes");
  // "BMbytes" is 7 bytes; after the rewrite below, "BMnew bytes" is 11.
  EXPECT_EQ(d.fileList.image(0).size, 7u);
  testenv::writeFile("picture.bmp", "BMnew bytes");
  // With the last argument true, the copy and its recorded size are refreshed from the source.
  d.FindOrAddFile(-1, f, true);
  EXPECT_EQ(testenv::readFile(copy), "BMnew bytes");
  EXPECT_EQ(d.fileList.image(0).size, 11u);

  EXPECT_EQ(d.FindOrAddFile(-1, drafix::DraTest::path("missing.txt"), false), "");
  EXPECT_EQ(d.FindOrAddFile(-1, testenv::tempDir(), false), "") << "a folder is no file";
  // Object 5 does not exist in an array that has no objects.
  EXPECT_EQ(d.FindOrAddFile(5, f, false), "") << "no such object";
  EXPECT_EQ(d.fileList.count(), 1);

  d.add();
  std::string attached = d.FindOrAddFile(0, f, false);
  ASSERT_FALSE(attached.empty());
  // The attached copy keeps the source's extension.
  EXPECT_EQ(TosFiles::ExtractFileExt(attached), "bmp");
  TStringList names;
  EXPECT_TRUE(d.ListAttachments(0, names));
  // The listing gives the source path, not the copy.
  EXPECT_EQ(names.lines(), std::vector<std::string>{f});
  EXPECT_EQ(d.FindFile(0, f), 0);
  d.deleteAttachment(0, f);
  EXPECT_FALSE(platform::isFile(attached));
  EXPECT_FALSE(d.ListAttachments(0, names));
  d.clear();
  EXPECT_FALSE(platform::isFile(copy));
}
}  // namespace
