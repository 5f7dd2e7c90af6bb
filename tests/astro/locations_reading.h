// The program's reading of a locations file in the form tests/support/ini_reference.h gives
// configparser's: each group "[group]", then its keys "key=value" in file order. Header only.
#pragma once
#include <string>

#include "astro/r_SunLoc_file.h"
#include "tests/support/testenv.h"

namespace locreading {

inline std::string programReading(const TlocationsFile& f) {
  std::string out;
  for (const TlocGroup& g : f.groups) {
    out += "[" + g.name + "]\n";
    for (size_t i = g.header + 1; i < g.to; ++i)
      if (f.lines[i].kind == TlocLine::Kind::key) out += f.lines[i].key + "=" + f.lines[i].value + "\n";
  }
  return out;
}
inline std::string programReading(const std::string& file) { return programReading(readLocationsFile(testenv::readFile(file))); }

}  // namespace locreading
