// The small dBase table most tests start from: NAME C 20 holding "row 0", "row 1", ... and, when
// asked, NUM N 4 holding the row's number.
#pragma once
#include <string>

#include "storage/r_dbase.h"

namespace dbfrows {

inline bool makeRows(const std::string& file, int rows, bool numbers = false) {
  TdbfMake m;
  m.add("name", 'C', 20, 0);
  if (numbers) m.add("num", 'N', 4, 0);
  if (!m.save(file)) return false;
  Tdbf t;
  t.setfname(file);
  for (int r = 0; r < rows; ++r)
    if (!t.setStringValue(0, t.addrow(), "row " + std::to_string(r)) || (numbers && !t.setIntegerValue(1, r, r)))
      return false;
  return t.commit();
}

}  // namespace dbfrows
