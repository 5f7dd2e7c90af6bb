// A program killed while it edits a dBase table: the table, and the journal the kill may leave
// beside it, for the tests of the writers that later replace that table.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "storage/r_dbase.h"

namespace dbfkills {

// ID N 6, TEXT C 200, `rows` records: ID the row number, TEXT "old <row>".
inline bool makeEditedTable(const std::string& file, int rows) {
  TdbfMake m;
  m.add("id", 'N', 6, 0);
  m.add("text", 'C', 200, 0);
  if (!m.save(file)) return false;
  Tdbf t;
  t.setfname(file);
  for (int r = 0; r < rows; ++r) {
    if (t.addrow() != r || !t.setIntegerValue(0, r, r) || !t.setStringValue(1, r, "old " + std::to_string(r))) return false;
  }
  return true;
}

// A child process edits stored values of the table until it is killed: at a moment that varies
// with `round`, or just as a journal stands; true when the kill left an edit's journal beside
// the table.
inline bool killDuringEdits(const std::string& file, int round) {
  int progress[2];
  if (pipe(progress) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(progress[0]);
    Tdbf t;
    t.setfname(file);
    for (int v = 1;; ++v) {
      const int row = (v * 7 + round) % t.records();
      t.setStringValue(1, row, "killed edit " + std::to_string(v));
      (void)t.getString(1, (row + 1) % t.records());  // the edited record goes to the file
      if (write(progress[1], "x", 1) != 1) _exit(3);
    }
  }
  ::close(progress[1]);
  char c;
  for (int n = 0; n < 1 + round % 4; ++n)
    if (read(progress[0], &c, 1) != 1) break;
  if (round % 3 == 0) {
    usleep(useconds_t(round % 5 * 97));
  } else {
    // Most rounds wait for a journal to stand, so that the kill often finds one.
    const std::string journal = Tdbf::journalName(file);
    for (int spin = 0; spin < 2000000 && !platform::isFile(journal); ++spin) {
    }
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ::close(progress[0]);
  return platform::isFile(Tdbf::journalName(file));
}

}  // namespace dbfkills
