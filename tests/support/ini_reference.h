// An outside reading of an ini file to hold ours against: Python's configparser (as it reads a file
// by default, interpolation aside) gives each group and its keys, one line each: "[group]", then
// "key=value" with the key in lower case, a line end in a value as "\n". A file it refuses (a group
// or key given twice, a line it cannot read) gives "refused: " and its reason. Header only.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testenv.h"

namespace inireference {

inline std::string configparserReading(const std::string& file) {
  int status = 0;
  const std::string out = testenv::runCommand(
      "/usr/bin/python3 - '" + file + "' <<'EOF'\n"
      "import configparser, sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "enc = 'utf-16' if raw[:2] in (b'\\xff\\xfe', b'\\xfe\\xff') else 'utf-8-sig'\n"
      "p = configparser.ConfigParser(interpolation=None)\n"
      "try:\n"
      "    p.read(sys.argv[1], encoding=enc)\n"
      "except configparser.Error as e:\n"
      "    print('refused: ' + str(e).replace('\\n', ' '))\n"
      "    sys.exit(0)\n"
      "for s in p.sections():\n"
      "    sys.stdout.write('[' + s + ']\\n')\n"
      "    for k, v in p[s].items():\n"
      "        sys.stdout.write(k + '=' + v.replace('\\n', '\\\\n') + '\\n')\n"
      "EOF\n",
      &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

}  // namespace inireference
