// Changes that leave the rest of the user's file as it was: row moves (an exchange, an insert at a
// number) whose statements run as they stand where no trigger of the file and no foreign-key
// action writes beyond them, and otherwise again with the file's triggers kept quiet; and changes
// that replace tables, kept only where every other view, trigger and foreign key still holds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/r_sqlite.h"

namespace storage_quiet {

// One statement of a move and the rows it changes itself.
struct Tstep {
  std::string sql;
  TsqlParams params;
  int rows = 1;
};

// How a move's statements ran: each changed exactly its own rows and nothing else changed
// (Clean); a trigger or foreign-key action changed more (Wider); a statement changed fewer rows
// than its own, kept from them by a trigger (Fewer: the moves' statements resolve no conflict
// themselves, OR ABORT); a value kept unique collided (Unique); the engine refused (Refused).
enum class Tran { Clean, Wider, Fewer, Unique, Refused };

// Runs the steps inside the caller's change, errors held back; the engine's reason of a refusal
// in `engine`. The caller rolls its change back unless Clean.
Tran run(TliteDB& db, const std::vector<Tstep>& steps, std::string& engine);

// A setting of the connection turned off for the guard's life, where `needed`, and on again after:
// the enforcement of foreign keys (which holds only outside a transaction: ok() false inside one)
// or the firing of the triggers of its files (TEMP triggers, the connection's own, fire either way).
class TsettingOff {
 public:
  enum class Kind { ForeignKeys, Triggers };
  TsettingOff(TliteDB& db, Kind kind, bool needed = true);
  ~TsettingOff();
  TsettingOff(const TsettingOff&) = delete;
  TsettingOff& operator=(const TsettingOff&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  int set(int onOff) const;
  TliteDB& db_;
  Kind kind_;
  bool set_ = false;
  bool ok_ = true;
};

// Steps that may only move rows: run as they stand in a change of their own when that is Clean;
// when Wider, run again with the triggers quiet. `what` begins the refusal told otherwise
// ("Rows 1 and 2 of table t cannot be exchanged"). True when made.
bool moveQuietly(TliteDB& db, const std::vector<Tstep>& steps, const std::string& what);

// Row contents exchanged while each row keeps its number and key, nothing else of the file
// changing and no trigger of the user's acting; refused in words beginning with `what` ("Rows 1
// and 2 of table t cannot be exchanged") with the file unchanged.
bool exchange(TliteDB& db, const std::string& table, int64_t a, int64_t b, const std::string& what);

// Whether a table of the main database is the parent of a foreign key; `ok` false when the schema
// cannot be read.
bool referenced(TliteDB& db, const std::string& table, bool& ok);

// The user's words for an engine's refusal of a move.
std::string refusal(TliteDB& db, const std::string& what, Tran how, const std::string& engine);

// What the engine finds wrong with a schema, each in words: a view or trigger that no longer works,
// a table into which rows can no longer be added, changed or deleted, and the rows whose foreign
// keys point at nothing (-1: they cannot be checked, why in `keys`).
struct Tsoundness {
  bool asked = false;  // false where the questions could not be put
  std::vector<std::string> faults;
  int orphans = 0;
  std::string keys;
};
// Asked inside the caller's change (a rename taken back at once is one of the questions).
Tsoundness soundness(TliteDB& db, const std::string& schema);
// Why a change that made the schema `after` from `before` is refused; empty where it holds.
std::string unsoundness(const Tsoundness& before, const Tsoundness& after);

// A change of `schema` ("main" or an attached alias) that drops and makes tables: foreign keys set
// aside for its life where they are enforced (outside a transaction; inside one, a change that
// replaces a table other tables refer to is refused), and committed only where the schema is as
// sound as it was. why() tells a refusal in words.
class TsoundChange {
 public:
  TsoundChange(TliteDB& db, const std::string& schema, const std::string& replaced);
  ~TsoundChange();
  TsoundChange(const TsoundChange&) = delete;
  TsoundChange& operator=(const TsoundChange&) = delete;
  [[nodiscard]] bool begun() const { return begun_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  bool commit();
  void rollback();

 private:
  TliteDB& db_;
  std::string schema_;
  std::unique_ptr<TsettingOff> keys_;
  std::unique_ptr<TliteChange> change_;
  Tsoundness before_;
  bool begun_ = false;
  std::string why_;
};

}  // namespace storage_quiet
