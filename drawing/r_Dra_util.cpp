// Private helpers of the drawing module: number texts of stored values and files written beside
// their target, then renamed into place so a reader never finds half a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/r_base.h"
#include "drawing/r_Dra_internal.h"
#include "platform/files.h"

namespace dra {

bool parseNumber(const std::string& s, double& d) {
  const std::string t = TosText::Trim(s);
  if (t.empty()) return false;
  return os->StrToDoubleUK(t, d) || os->StrToDouble(t, d);
}

double storedNumber(const std::string& s) {
  double d = 0;
  return parseNumber(s, d) ? d : 0.0;
}

std::string fileNumber(const std::string& s) {
  double d = 0;
  if (os->StrToDoubleUK(TosText::Trim(s), d)) return TosText::Trim(s);
  if (!parseNumber(s, d)) return s;
  return os->DoubleToStringUK(d, 15);
}

namespace {
// The saves this process is writing, each holding its temporary locked (so no other save takes it
// for a killed save's leftover) until it is moved into place or removed.
std::map<std::string, std::unique_ptr<platform::TfileSave>>& heldSaves() {
  static std::map<std::string, std::unique_ptr<platform::TfileSave>> held;
  return held;
}
}  // namespace

std::string tempBeside(const std::string& target, std::string& why) {
  auto save = std::make_unique<platform::TfileSave>();
  if (!save->open(target, why)) return "";
  std::string temp = save->temporary();
  heldSaves()[temp] = std::move(save);
  return temp;
}

bool syncToDisk(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The save knows where its target is (the file a link leads to, resolved when it began); the
// old file's mode, owner and attributes go to the new one as it takes its place.
bool moveInto(const std::string& temp, const std::string& target, std::string& why) {
  auto& held = heldSaves();
  auto it = held.find(temp);
  if (it == held.end()) {
    why = "no save of " + target + " is under way";
    removeQuietly(temp);
    return false;
  }
  std::unique_ptr<platform::TfileSave> save = std::move(it->second);
  held.erase(it);
  return save->commit(why);
}

void removeQuietly(const std::string& path) {
  if (path.empty()) return;
  auto& held = heldSaves();
  if (auto it = held.find(path); it != held.end()) {
    held.erase(it);  // the save's end removes its temporary
    return;
  }
  platform::removeFile(path);
}

}  // namespace dra
