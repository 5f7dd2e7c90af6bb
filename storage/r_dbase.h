// dBase III tables (".dbf"): Tdbf reads, edits and restructures one table file in place;
// TdbfMake writes a new empty table from field definitions. Numbers in the file always use a
// full stop; "C" fields are in the code page a .cpg beside the table names, else the one the
// header's language driver byte names, else 850 (Windows-1252 under supressOEM); rows and columns
// count from 0, rows in file order with flagged (deleted) records included.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/r_base.h"
#include "platform/TStringList.h"
#include "platform/datetime.h"
#include "storage/r_Data.h"

// One field definition of a table: name, width in bytes, type letter, decimal places.
struct TdbfField {
  std::string name;
  int width = 0;
  char type = 'C';
  int decplaces = 0;
  uint8_t flags = 0;  // Visual FoxPro's field flags (a system field, one that may be null)
};

// The type letter of a column data type: C, L, D, M or N.
char dbfTypeLetter(int ftType);
// The code page of a header's language driver byte (byte 29), and the byte of a code page;
// nullptr and 0 when there is none.
const char* dbfLanguageDriverCodePage(uint8_t driver);
uint8_t dbfLanguageDriverOf(const std::string& codepage);
// The ICU name of the code page a .cpg text names ("UTF-8", "1252", "ANSI 1251", "88591"...);
// empty for one we do not know. And the .cpg text for a code page, as GIS programs write it; empty
// for one no .cpg names.
[[nodiscard]] std::string cpgCodePage(const std::string& cpgText);
[[nodiscard]] std::string cpgTextOf(const std::string& codepage);
// The file of extension `ext` ("cpg", "shx"...) beside `file`: the same name with that extension,
// found in any letter case; the name in lower case when there is none.
[[nodiscard]] std::string companionFile(const std::string& file, const std::string& ext);

// One write of an edit that goes through a table's journal: the new bytes at an address, and
// what the table held there before: `oldLength` bytes, the first ones `oldPrefix`, the rest the
// new bytes from `oldShift` on (a tail moved by a record is kept once, not twice).
struct TdbfPatch {
  int64_t address = 0;
  std::string bytes;
  std::string oldPrefix;
  size_t oldLength = 0;
  size_t oldShift = 0;
  [[nodiscard]] char old(size_t i) const {
    return i < oldPrefix.size() ? oldPrefix[i] : bytes[oldShift + i - oldPrefix.size()];
  }
};

class Tdbf;

class TdbfMake : public TqyObject {
 public:
  // The definitions are kept in memory; nothing is written before save.
  TdbfMake() = default;

  // The index of the definition, or -1 when refused (an empty name or one holding a comma, or
  // more fields than the 16-bit header and record sizes hold). Widths outside 1–255 are clamped.
  int add(const std::string& name, char dType, int width, int decplaces);
  int add(Tcolumn& column);
  // Each column with the width of its type (text 40, integer 10, real 16 with 2 decimals), or its
  // own field width (and a number's own decimals) where it has one (`customWidth`, `dbfwidth`).
  void add(const Tcolumns& columns);
  // Writes the header (no records) to a temporary file beside target and renames it over
  // target, the old table's journal removed first and the .cpg beside it made to name `codepage`
  // where readers need one (Tdbf::placeTable); with a memo field, an empty memo file goes beside
  // it unless one is there. False when nothing was added, a field name has no form in `codepage`
  // or the file could not be written (an older file kept; err says why).
  bool save(const std::string& target);
  // A new table filled whole: saves it at `file` (no .cpg beside it), opens it in `codepage` and
  // has `rows` add and set its rows, then writes every row held for a batch. False, err saying
  // why (the table's own reason), when any of that fails or `rows` answers false: `file` then
  // holds no table to put in place of another (Tdbf::placeTable).
  bool saveFilled(const std::string& file, const std::function<bool(Tdbf&)>& rows);
  // Whether `codepage` holds the text; a text the table will hold, for which a code page that
  // cannot hold it gives way to UTF-8 (named by a .cpg beside the table once it is in place).
  [[nodiscard]] bool holds(const std::string& utf8) const;
  void takeText(const std::string& utf8);
  // Makes definition `index` at least `width` bytes wide (at most 255); false when the field
  // cannot be so wide or the record would grow beyond what a dBase record size holds.
  bool widen(int index, int width);
  // The file's bytes as save writes them.
  [[nodiscard]] std::string headerBytes() const;
  // A header of exactly these fields (widths 0 to 255 kept, a text field's beyond in two bytes)
  // naming the code page `driver`; names are written in `codepage`, cut to 11 bytes at a
  // character's end.
  [[nodiscard]] static std::string headerFor(const std::vector<TdbfField>& fields, uint8_t driver, uint8_t version = 3,
                                             const char* codepage = "ibm-850");

  [[nodiscard]] int count() const { return int(fields.size()); }
  [[nodiscard]] const std::vector<TdbfField>& definitions() const { return fields; }
  bool allowLowerCase = false;
  // The code page the table's texts will be written in, named in the header (850 by default),
  // and its field names are.
  std::string codepage = "ibm-850";
  uint16_t reclength = 0;

 private:
  bool saveHeader(const std::string& target, bool inPlace);
  // False, why set, when a field name has no form in `codepage`.
  bool namesHeld(std::string& why) const;

  std::vector<TdbfField> fields;
};

class Tdbf : public TqyObject {
 public:
  Tdbf();
  ~Tdbf() override;
  Tdbf(const Tdbf&) = delete;
  Tdbf& operator=(const Tdbf&) = delete;

  // ---- opening and reading
  // Opens the table; a missing, empty or malformed file opens nothing (the reason is in err and
  // the log). A file we may not write, or one reached through a name no save of ours writes
  // through (a link another user planted in a shared sticky folder), opens for reading only,
  // whatever `readonly` asks (err says why), and so does a table another program of ours is
  // editing, once it has waited briefly for it (err says so). The texts are in the code page a
  // .cpg beside the table names, unless the caller named one in `codepage`; one naming UTF-16 or
  // UTF-32, which no field holds, leaves the texts in the code page the header names and the
  // table for reading only (err says why). A table whose header counts other records than the
  // file holds opens for reading only too, the file untouched (err says why), the rows the count
  // names read; only rows our own append left past the count when a kill cut it off are counted,
  // and what follows them cut off, by a writer. A pending edit of the
  // table open before is written to that table first. An edit left in the table's journal by a
  // killed program is finished first, when the journal was written for this very table, reaches
  // no further than its records and finds them as the edit left them, or torn where a write of
  // ours could have been cut off; one that finds another program's work there is set aside
  // beside the table (err says where). A read-only open writes nothing, and leaves a journal for
  // the next writer.
  void setfname(const std::string& value);
  [[nodiscard]] const std::string& filename() const { return fname; }
  [[nodiscard]] bool isOpen() const { return ffd >= 0; }
  // Open, not asked to be read-only, and the file may be written.
  [[nodiscard]] bool writable() const { return ffd >= 0 && !readonly && !ffileReadOnly; }
  // Why the columns of the open table cannot be rewritten (a field name that is empty or holds a
  // comma); empty when they can.
  [[nodiscard]] const std::string& restructureBlock() const { return frestructureBlock; }
  // The memo file beside a table of that version byte (".dbt", or ".fpt" for FoxPro; in capitals
  // beside ".DBF"), beside the file a link leads to: the one there (else one beside the link
  // itself), else the name one would have there.
  [[nodiscard]] static std::string memoFileOf(const std::string& table, uint8_t version = 0x83);
  // An empty memo file in the format of the table's version beside it unless one is there;
  // false, why set, when it cannot be written.
  static bool makeMemoFile(const std::string& table, std::string& why, uint8_t version = 0x83);
  // The side file that holds an edit while it is written into the table: beside the table the
  // name resolves to, however it is reached.
  [[nodiscard]] static std::string journalName(const std::string& table);
  // The journal of an edit of the table still under way or cut off: the one the table is marked
  // with (a table of several names, through any of them), else the one beside it.
  [[nodiscard]] static std::string pendingJournal(const std::string& table);
  // A writer that replaces a table removes the journal beside it first: an edit left there
  // belongs to the old table. False, why set, when one is there and cannot be removed.
  static bool discardJournal(const std::string& table, std::string& why);
  // Puts a new table of texts in `codepage` in place of `target` through `place` (false, why set,
  // when it cannot): the old table's journal removed, and the .cpg beside it made to name the
  // code page where readers need one (no language driver byte names it, or a .cpg there names
  // another), or to hold `cpgText` when one is given. False, why set, with the old table and its
  // .cpg as they were, otherwise.
  static bool placeTable(const std::string& target, const std::string& codepage, const std::function<bool(std::string&)>& place,
                         std::string& why, const std::string& cpgText = "");
  // Tests: the next edit through the journal stops once the journal is written, as a kill there
  // would stop it: the edit answers false and the file is let go without another write.
  static void stopAfterJournalForTesting();
  // Tests: `probe` runs once, just before the next write of a table's records (its journal
  // written, or a rewrite's new file made and not yet in place).
  static void beforeTableWriteForTesting(std::function<void()> probe);
  [[nodiscard]] Tcolumns& cols() { return *columns; }
  [[nodiscard]] int getcols() const { return columns->count(); }
  [[nodiscard]] int records() const { return actualrows; }
  [[nodiscard]] int numOfRecords() const { return fnumOfRecords; }
  [[nodiscard]] int recordSize() const { return recordsize; }
  [[nodiscard]] int headerSize() const { return headersize; }
  [[nodiscard]] int ColumnType(int col) const;
  // The field's type letter as the file holds it ("F" for a float field, which reads as text).
  [[nodiscard]] char ColumnLetter(int col) const { return validCol(col) ? fletters[size_t(col)] : '\0'; }
  [[nodiscard]] int ColumnWidth(int col) const;
  [[nodiscard]] int ColumnDecPlaces(int col) const;
  [[nodiscard]] std::string ColumnName(int col) const;
  [[nodiscard]] int ColumnFromName(const std::string& name) const;

  static constexpr int kCurrentRow = -3;
  // The field holds no value: blanks (or NULs), a logical "?", a number's asterisks (one too wide
  // for its field), as readers take them for null; getString gives the type's default then.
  bool isNull(int col, int row);
  std::string getString(int col, int row);
  int32_t getInteger(int col, int row);
  double getDouble(int col, int row);
  bool getBoolean(int col, int row);
  platform::TDateTime getDate(int col, int row);
  platform::TDateTime Str2Date(const std::string& s);
  TStringList& getRow(int row);
  bool gotorow(int row);
  [[nodiscard]] int currentRow() const;
  int GoToNextRow();
  bool validRow(int row);
  int findRowFromValue(int col, const std::string& value);
  // RFC 4180 text through a temporary file and rename; false (nothing written) on failure.
  bool saveAsCSV(const std::string& target, bool includeheader, const std::vector<int>& rows);
  bool listValues(const std::string& IDlist, const std::string& IDcol, const std::string& target,
                  const std::string& columnNames);

  // ---- rows and values (false, nothing written, for a read-only table or an invalid row)
  // Edits of one record gather in memory and go to the file when another record is wanted (or
  // the table closes). When that write fails (a full disk), the call that needed the other
  // record answers false with the reason in err, and the edit stays pending for the next call.
  // Added records gather in memory too and go to the file in batches, with the count; a batch
  // that cannot be written leaves the file at its old length.
  // A new record (addrow, insertRow) holds blanks in every field (zeros in one kept in binary)
  // until its fields are set.
  // While edits are pending the table is locked against other programs of ours, which wait
  // briefly for it; an edit finds the table as this object last read or wrote it (size, time of
  // change, record count), or it is refused with the reason: another program changed it since,
  // and the table must be opened again to be edited.
  int addrow();
  int addrowWithData(const std::string& record);
  bool insertRow(int row);
  bool insertRowAsCopy(int row);
  bool deleteRow(int row);
  bool Swaprows(int a, int b);
  bool MoveRowUp(int row) { return Swaprows(row, row - 1); }
  bool MoveRowDown(int row) { return MoveRowUp(row + 1); }
  // A value goes in as its field holds it, or is refused (false, the reason in err, the field as
  // it was): a text whole in the table's code page, cut at a character's end; a number that fits
  // with its every decimal (a full stop its point, but refused before exactly three digits where
  // the user's locale may group thousands with a full stop, its decimal mark another; a text with
  // a comma, a blank or an apostrophe read as the user's locale writes numbers, else with the
  // comma for the point where it can be nothing else, else as the locale reads it strictly where
  // that is its only reading: "1.000,5" under fr_FR, "12,34,567" under hi_IN; a text of two
  // readings refused; digits of any script, the minus sign U+2212 and direction marks read as
  // the plain text they stand for); a logical value T, t, Y, y, F, f, N, n, ? or blank (or yes, no, true,
  // false); a date of years 1 to 9999 as eight digits, year-month-day or year, month and day; a
  // memo's block number where a note starts. Empty is blank in any field.
  bool setStringValue(int col, int row, const std::string& value);
  // A number as programs write them into files (a full stop its point, no grouping, an exponent
  // allowed), whatever the user's locale; into a field of another kind, as setStringValue.
  bool setNumberText(int col, int row, const std::string& text);
  bool setIntegerValue(int col, int row, int64_t value);
  // A number wider than its field is refused, the field as it was.
  bool setDoubleValue(int col, int row, double value);
  bool setBooleanValue(int col, int row, bool value);
  bool setDateValue(int col, int row, platform::TDateTime value);
  bool setDateValue(int col, int row, int year, int month, int day);
  // Eight digits; empty for a date that is none (years outside 1 to 9999, 30 February).
  [[nodiscard]] static std::string DateAsDBFstring(int year, int month, int day);
  // A number as a numeric field holds it: a full stop, `decplaces` decimals, no sign on zero.
  [[nodiscard]] static std::string NumberAsDBFstring(double value, int decplaces);
  // The same of a number's text (a full stop or a comma its point, an exponent allowed), rounded
  // half away from zero by its own digits, so that none is lost to a double's precision; empty for
  // a text that is no such number.
  [[nodiscard]] static std::string NumberTextAsDBFstring(const std::string& text, int decplaces);
  bool setdefault(int col, int row);
  // Writes every pending edit and added record now; false, the reason in err, when they cannot
  // be written (they stay pending).
  bool commit();

  // ---- column changes: every rewrite goes to a new file beside the table, renamed over it.
  // Fields keep their own type letters (a memo field stays a memo with its block numbers) and
  // the version byte stays while the table keeps a memo field.
  bool swapColumns(int a, int b);
  bool MoveColumnLeft(int col);
  bool MoveColumnRight(int col) { return MoveColumnLeft(col + 1); }
  bool InsertColumn(int col, int dType, int width, int dplaces, const std::string& name);
  bool AddColumn(int dType, int width, int dplaces, const std::string& name) {
    return InsertColumn(-1, dType, width, dplaces, name);
  }
  bool DeleteColumn(int col);
  bool DeleteColumns(const std::vector<int>& cols);
  // No column takes a name another has (compared as readers compare them: 11 characters, any
  // case): readers would lose one of the two.
  bool renameColumn(int col, const std::string& newname);
  // Values are converted or the change refused, the table as it was: a number keeps its digits
  // (rounded as text to new decimals, refused where too wide), a text becomes a number or a date
  // only when it says one (a number as a value edit reads it, with every decimal; no text, none),
  // a number or a date a text only where it fits whole, a logical value Yes, No or nothing.
  bool AmendColumn(int col, int dType, int width, int dplaces, const std::string& name);
  // Writes the definition lines of the table changed so to `target`: dType -1 leaves out column
  // col (none for -1); col 10000 + c replaces column c; otherwise the new column goes before
  // column col, or last when col is the number of columns. The new definition's width, 0 with
  // none, -1 when nothing was written.
  int generateDefinition(const std::string& target, int col, int dType, int width, int dplaces, const std::string& name);
  bool appendcolumns(const std::string& definitionFile);
  bool makeExtract(const std::string& target, const TStringList& IDlist, int idcol);
  bool makeExtract(const std::string& target, const std::string& IDlistFile, int idcol);
  bool makeExtractFromRowNumbers(const std::string& target, const std::vector<int>& rows);
  bool updateData(const std::string& IDList, const std::string& columnNames, int idcol);
  bool deleteData(const std::string& IDList, int idcol);

  bool wantRawDate = false;
  bool validValue = false;
  // The caller's wish: open for reading only and write nothing. The file's own state is apart
  // from it (writable()).
  bool readonly = false;
  bool supressOEM = false;
  // The code page of the text fields, when the caller names it (before setfname); empty: the one
  // the .cpg beside the table names, else the header's language driver, else code page 850, or
  // Windows-1252 under supressOEM. A text is written in it whole, or refused. A code page asked
  // for so (or by supressOEM) comes to be named by the header's language driver byte once a text
  // is written in it; otherwise the byte stays as the table had it.
  std::string codepage;

 private:
  void close();
  // Lets the file go as a killed program would, after a write that cannot be finished here.
  void abandon();
  // Edits: the lock taken (waiting briefly for another program of ours) and the table found as
  // it was seen; false, the reason in err, otherwise.
  bool holdForEdit();
  // False, the reason in why, when another program changed the table since it was seen.
  bool unchangedSinceRead(std::string& why);
  // Records the table as this object's write left it.
  void noteOwnWrite();
  // Lets the lock go once nothing is pending.
  void releaseIfIdle();
  bool lockFile(int fd, int waitMs);
  // Writes the added rows and the count; a failure cuts the file back to its old length.
  bool writeAdded(bool closing);
  bool readheader();
  // The header's count weighed against the records present: rows our own killed append left past
  // it are counted (by a writer, which cuts off part of a record after them); any other difference
  // leaves the rows the count names and answers false, the reason in err, for reading only.
  bool settleRecordCount(bool mayWrite);
  bool fail(const std::string& why);
  // The file itself takes writes: edits made while the caller allowed them are written, however
  // `readonly` is set since.
  [[nodiscard]] bool fileWritable() const { return ffd >= 0 && !ffileReadOnly; }
  // Writes may be made; false otherwise, the reason in err unless the caller asked for reading only.
  bool mayWrite();
  [[nodiscard]] int64_t getfilesize() const;
  [[nodiscard]] int64_t rowAddress(int row) const { return int64_t(headersize) + int64_t(row) * recordsize; }
  [[nodiscard]] bool validIndex(int row) const { return row >= 0 && row < actualrows; }
  [[nodiscard]] bool validCol(int col) const { return col >= 0 && col < columns->count(); }
  // One record is kept in memory: reads of its fields and edits to them cost no system call; an
  // edited record goes back to the file before any other row, layout change or close.
  bool loadRow(int row);
  // A record's bytes to read: an added one, the cached one, or one read apart while an edit
  // cannot be written.
  const char* rowBytes(int row);
  // Writes the pending edit and the added rows; `closing` says, should that fail, that they are
  // lost.
  bool flush(bool closing = false);
  bool flushRecord(bool closing);
  bool forget();
  bool startLayoutChange();
  bool writeField(int col, int row, const std::string& bytes);
  // A number's text right-aligned in its field, or asterisks (false, `shown` named) when too wide.
  bool writeNumber(int col, int row, std::string text, const std::function<std::string()>& shown);
  // A plain decimal `n` that the text `shown` says (empty, `why` saying why, for none) into a
  // number field with its every decimal, or refused.
  bool writePlainNumber(int col, int row, std::string n, const std::string& shown, std::string why);
  [[nodiscard]] int numberDecimals(int col) const;
  bool readAt(int64_t address, void* data, size_t size) const;
  bool writeAt(int64_t address, const void* data, size_t size);
  static std::string countBytes(int rows);
  bool insertRecord(int row, bool asCopy);
  // The record a new row starts as: blanks, zeros in fields kept in binary.
  [[nodiscard]] std::string blankRecord() const;
  std::string rawField(int col, int row);
  std::string fieldText(int col, int row, bool rowForm);
  std::string record(int row);
  [[nodiscard]] std::vector<TdbfField> currentFields() const;
  // The bytes of a record that the fields cover: the flag and every field, no slack after them.
  [[nodiscard]] int dataEnd() const;
  // Writes that land together or not at all: through the journal beside the table.
  // A write that fails is taken back, the table left as it was; only where that fails too is
  // the table let go, for the next opening to finish the edit.
  bool writeTogether(const std::vector<TdbfPatch>& patches, std::string& why, int64_t newSize = -1);
  // Finishes an edit left in the journal beside the table; false, why set, for a journal that
  // was not applied and says something went wrong (damaged, reaching beyond the records).
  static bool replayJournal(const std::string& table, bool mayWrite, std::string& why);
  // Before the table is read: a save into it or an edit of it that a kill cut off is finished,
  // where the table may be written (`ro` false, `fd` open for writing); else it is left, the table
  // is read only (`fd` closed) and `refused` says why, when nothing said so before.
  void finishCutOffWrites(const std::string& table, bool& ro, int& fd, std::string& refused);
  // After a text (`written`, as stored) goes into a field.
  void declareCodePage(const std::string& written);
  bool changedFields(int col, int dType, int width, int dplaces, const std::string& name,
                     std::vector<TdbfField>& fields, TdbfField& added);
  // Writes the header of `fields` and the records that make(row, old record, new record) gives
  // for every row to a new file beside the table, renames it over the table and opens it again;
  // a make that answers false (the reason in err) leaves the table as it was.
  using Tremake = std::function<bool(int, const std::string&, std::string&)>;
  bool rewrite(const std::vector<TdbfField>& fields, const Tremake& make);
  bool rewriteLocked(const std::vector<TdbfField>& fields, const Tremake& make);
  // Header bytes written in place (a name, a descriptor) under the lock.
  bool writeHeaderBytes(int64_t address, const std::string& bytes);
  // Whether a note starts at the block of the table's memo file (0: none, always); why not.
  bool noteStartsAt(uint64_t block, std::string& why) const;
  // The column of that name as readers compare names (cut to 11 bytes, any case), leaving out
  // column `except`; -1 for none.
  [[nodiscard]] int columnNamed(const std::string& name, int except) const;
  // False, the reason in err, when another column has the name or it has no form in the code
  // page of the names.
  bool refuseTakenName(const std::string& name, int except);
  // A text in a code page; false, why set, when a character has no form there.
  bool encodeText(const std::string& utf8, const char* cp, std::string& out, std::string& why) const;
  // Reads the .cpg beside the table (or beside the link it was opened by).
  void readCodePageFile(const std::string& table);
  // The code page is the one a .cpg beside the table names: its language driver byte is left
  // as another program wrote it.
  [[nodiscard]] bool codePageFromFile() const;
  [[nodiscard]] const char* textCodePage() const;
  // The code page of the field names: the one the header names (or a .cpg), as readers decode
  // them; else the texts'.
  [[nodiscard]] const char* nameCodePage() const;
  [[nodiscard]] uint8_t versionFor(const std::vector<TdbfField>& fields) const;

  std::string fcache;
  std::string fcacheOld;  // the cached record as the file held it
  std::string fscratch;  // a record read apart from the cache
  int fcacheRow = -1;
  // Added rows not in the file yet, whole records: rows ffileRows to actualrows - 1.
  std::string fadded;
  int ffileRows = 0;
  // The table as this object last read or wrote it: another program's write changes one of these.
  struct Tseen {
    int64_t device = 0, inode = 0, size = 0, secs = 0, nsecs = 0;
    uint32_t count = 0;
    std::string fields;  // the header without its date, count and code page: version, sizes, fields
  } fseen;
  // The header's bytes that name the fields, as fseen.fields keeps them; empty when unread.
  [[nodiscard]] std::string fieldBytes() const;
  bool flocked = false;   // the lock against other programs of ours is held
  bool fchanged = false;  // another program changed the table under this object
  std::string fresolved;  // the table's path with links resolved
  std::string fblock;  // rows read ahead from a read-only table
  int fblockFirst = 0;
  int fblockRows = 0;
  bool fdirty = false;
  bool fstuck = false;  // the pending edit could not be written at the last try
  bool ffileReadOnly = true;
  bool fdeclared = false;  // the header names the code page the texts are written in
  uint8_t fdriver = 0;     // the header's language driver byte
  std::string frestructureBlock;
  std::string freadOnlyWhy;  // why a table the caller would edit opened for reading only
  std::string fcpg;         // the code page the .cpg beside the table names
  std::string fcpgUnknown;  // the text of a .cpg naming a code page not known here
  std::string fcpgWide;     // the text of a .cpg naming a page no field holds (UTF-16, EBCDIC)
  int ffd = -1;
  int fnumOfRecords = 0;
  int actualrows = 0;
  int recordsize = 0;
  int headersize = 0;
  int64_t fpos = 0;  // the row position of gotorow and GoToNextRow
  std::vector<int> position;
  std::vector<char> fletters;  // each field's type letter as stored
  std::vector<uint8_t> fflags;  // each field's flags as stored
  uint8_t fversion = 3;
  std::unique_ptr<TStringList> flist;
  std::unique_ptr<Tcolumns> columns;
  std::string fname;
};
