// The log's lines written since a mark: what one step said, apart from what came before it.
#pragma once
#include <string>

#include "core/r_log.h"

namespace testenv {

class LogSince {
 public:
  // Each line since the last mark, ended by a line feed.
  [[nodiscard]] std::string lines() const {
    std::string out;
    if (logObject && logObject->lines())
      for (int i = fseen; i < logObject->lines()->count(); ++i) out += (*logObject->lines())[i] + "\n";
    return out;
  }
  void mark() { fseen = logObject && logObject->lines() ? logObject->lines()->count() : 0; }

 private:
  int fseen = 0;
};

}  // namespace testenv
