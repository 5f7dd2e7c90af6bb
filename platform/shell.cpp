// The desktop shell on Linux: see shell.h. Programs are started with posix_spawnp and an argument
// vector, so no text handed in is ever read by a command interpreter.
#include "platform/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"

// The process environment, copied by childEnvironment for each program started.
extern char** environ;

namespace platform {
namespace {
// Guards gOpener, gPump, gIcons and gNextIcon; every reader copies what it needs and lets go
// before calling out.
std::mutex gMutex;
// Set only through setOpenerForTesting.
std::string gOpener;  // empty: xdg-open
// Called with a wait in milliseconds; a false return makes waitForProgram give up its wait.
MessagePump gPump;
// Icon handle to icon file path. Handles count up from 1, so 0 is free to mean "no icon".
std::map<int, std::string> gIcons;
int gNextIcon = 1;

// Unset and set-but-empty alike give the fallback, e.g. PATH="" searches /usr/bin:/bin.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Empty items are dropped: "a::b:" gives {"a", "b"}.
std::vector<std::string> splitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, sep))
    if (!item.empty()) out.push_back(item);
  return out;
}

// $XDG_DATA_HOME first, then $XDG_DATA_DIRS; each ends in "/".
std::vector<std::string> dataFolders() {
  std::vector<std::string> dirs{localAppDataFolder()};
  // An unset or empty XDG_DATA_DIRS searches /usr/local/share before /usr/share.
  for (auto& d : splitList(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':')) dirs.push_back(withSlash(d));
  return dirs;
}

// The user's folder ($XDG_CONFIG_HOME, else .config in the home folder) first, then
// $XDG_CONFIG_DIRS or /etc/xdg. defaultProgramOf reads them in this order, so earlier folders take
// precedence.
std::vector<std::string> configFolders() {
  std::vector<std::string> dirs{withSlash(envOr("XDG_CONFIG_HOME", homeFolder() + ".config"))};
  for (auto& d : splitList(envOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':')) dirs.push_back(withSlash(d));
  return dirs;
}

// Strips spaces, tabs, CR and LF at both ends; an all-blank string gives "".
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A file (per isFile) that this process may execute, as access(X_OK) reports.
bool runnable(const std::string& path) { return isFile(path) && access(path.c_str(), X_OK) == 0; }

// A program name looked up on PATH (a name holding "/" is taken as it stands); empty when it is
// not there or cannot be run.
std::string onPath(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) return runnable(program) ? program : "";
  // The first runnable match wins. Empty PATH entries are dropped by splitList, so the current
  // folder is never searched by an empty entry.
  for (auto& d : splitList(envOr("PATH", "/usr/bin:/bin"), ':')) {
    std::string p = withSlash(d) + program;
    if (runnable(p)) return p;
  }
  return "";
}

// The desktop entry file named `id` in the applications folders; empty when none.
std::string desktopEntryFile(const std::string& id) {
  // The id is appended as it stands, suffix included; the first data folder holding it wins.
  for (auto& d : dataFolders()) {
    std::string p = d + "applications/" + id;
    if (isFile(p)) return p;
  }
  return "";
}
}  // namespace

// Reads an INI-style key file. Blank and "#" lines are skipped, and a "[...]" line sets the
// current section. The first key of the wanted section gives its trimmed value, not unescaped. For
// example "[Desktop Entry]" then " Exec = foo %f " gives "foo %f". A file, section or key not
// found gives "".
std::string keyFileValue(const std::string& path, const std::string& section, const std::string& key) {
  std::ifstream in(path);
  std::string line, current;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      continue;
    }
    if (current != section) continue;
    auto eq = line.find('=');
    if (eq != std::string::npos && trimmed(line.substr(0, eq)) == key) return trimmed(line.substr(eq + 1));
  }
  return "";
}

// An empty program restores xdg-open.
void setOpenerForTesting(const std::string& program) {
  std::lock_guard lock(gMutex);
  gOpener = program;
}

// Splits on unquoted spaces and tabs. Double quotes group and are dropped, and "" inside quotes is
// a literal quote; a backslash has no meaning. `a "b c" ""` gives {"a", "b c", ""}, and `"say
// ""hi"""` gives {say "hi"}. `any` keeps an empty quoted argument.
std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string cur;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
        cur += '"';
        ++i;
      } else {
        inQuotes = !inQuotes;
      }
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

// Read once: the variable is removed from this process, so a second call returns Normal. Any value
// but "hidden" or "minimized" also gives Normal.
StartWindow takeStartWindowRequest() {
  const char* v = std::getenv(kStartWindowVariable);
  const std::string value = v ? v : "";
  unsetenv(kStartWindowVariable);
  return value == "hidden" ? StartWindow::Hidden : value == "minimized" ? StartWindow::Minimized : StartWindow::Normal;
}

// Drops any inherited kStartWindowVariable entry, then adds one only for Hidden or Minimized. A
// child started Normal therefore finds none, which takeStartWindowRequest reads as Normal.
std::vector<std::string> childEnvironment(StartWindow show) {
  const std::string prefix = std::string(kStartWindowVariable) + "=";
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  if (show == StartWindow::Hidden) env.push_back(prefix + "hidden");
  if (show == StartWindow::Minimized) env.push_back(prefix + "minimized");
  return env;
}

// Resolves the program as onPath does and compares its folder with exeFolder after
// weakly_canonical, so links and ".." in either folder do not matter. Not found or any filesystem
// error gives false.
bool isOwnProgram(const std::string& program) {
  namespace fs = std::filesystem;
  const std::string path = onPath(program);
  if (path.empty()) return false;
  std::error_code ec1, ec2;
  const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), ec1);
  const fs::path ours = fs::weakly_canonical(fs::path(exeFolder()), ec2);
  return !ec1 && !ec2 && folder == ours;
}

// Returns the child's pid, or -1 if nothing started. The child is neither waited for nor reaped
// here: the caller must pass the pid to waitForProgram, or use startDetached.
int startProgram(const std::string& program, const std::vector<std::string>& args, StartWindow show,
                 const std::string& workingFolder) {
  if (program.empty()) return -1;
  // A relative path names a program of the current folder, not of the working folder.
  std::string exe = program;
  // Only with a working folder: the child changes folder before the program is loaded, so
  // "bin/tool" is first made absolute against this process's folder. A bare name still goes
  // through posix_spawnp's PATH search.
  if (!workingFolder.empty() && exe.find('/') != std::string::npos && exe[0] != '/')
    exe = std::filesystem::absolute(exe).string();
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, which must stay alive and unmodified until posix_spawnp
  // returns; envp does the same with `env`.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(show);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Applied in the child before the program is loaded.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&fa, workingFolder.c_str());
  pid_t pid = -1;
  // posix_spawnp returns an error number rather than setting errno; any nonzero result maps to -1.
  const int e = posix_spawnp(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return e == 0 ? pid : -1;
}

namespace {
// Collects a started program's end in the background, so no finished child is left behind.
void reapInBackground(int pid) {
  // A detached thread blocks in waitpid for this one pid, retrying on EINTR. Without it the
  // finished child would stay a zombie until this process exits.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
}  // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& args, StartWindow show,
                   const std::string& workingFolder) {
  const int pid = startProgram(program, args, show, workingFolder);
  if (pid <= 0) return false;
  reapInBackground(pid);
  return true;
}

// The opener is copied under the lock and started without it. The target is a single argument, so
// true means only that the opener started, not that the target opened.
bool openWithDesktop(const std::string& target) {
  std::string opener;
  {
    std::lock_guard lock(gMutex);
    opener = gOpener.empty() ? "xdg-open" : gOpener;
  }
  return startDetached(opener, {target}, StartWindow::Normal, "");
}

void setMessagePump(MessagePump pump) {
  std::lock_guard lock(gMutex);
  gPump = std::move(pump);
}

// The pump is called outside the lock, so it may itself call setMessagePump without deadlocking on
// the non-recursive mutex.
void pumpPendingMessages() {
  MessagePump pump;
  {
    std::lock_guard lock(gMutex);
    pump = gPump;
  }
  if (pump) pump(0);
}

// With no pump, waitpid blocks. With one, waitpid polls with WNOHANG and the pump waits up to 50
// ms between polls. A pump returning false abandons the wait and leaves the child unreaped. A pid
// of -1 from a failed startProgram gives false.
bool waitForProgram(int pid, int* exitCode) {
  if (pid <= 0) return false;
  MessagePump pump;
  {
    std::lock_guard lock(gMutex);
    pump = gPump;
  }
  constexpr int kPumpWaitMs = 50;  // the pump sleeps in its own wait for messages, up to this long
  int status = 0;
  for (;;) {
    // With WNOHANG, 0 means the child is still running.
    pid_t r = waitpid(pid, &status, pump ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (pump && !pump(kPumpWaitMs)) return false;
  }
  // A normal exit gives its status, and a signal gives 128 plus its number: SIGKILL (9) gives 137.
  // Stops are never reported, since WUNTRACED is not passed.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Reads each data folder's mime/globs2 in order. Within one file the highest weight for the
// literal glob "*.ext" wins, the first on a tie. The first folder with any match decides, and
// later folders are not read. Case is ignored unless the flags hold "cs": "50:text/plain:*.txt"
// answers both "txt" and "TXT".
std::string mimeTypeOfExtension(const std::string& ext) {
  if (ext.empty()) return "";
  const std::string wanted = "*." + ext;
  for (auto& d : dataFolders()) {
    std::ifstream in(d + "mime/globs2");
    std::string line;
    int bestWeight = -1;
    std::string best;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto parts = splitList(line, ':');  // weight:type:glob[:flags]
      if (parts.size() < 3) continue;
      bool caseSensitive = parts.size() > 3 && parts[3].find("cs") != std::string::npos;
      bool match = caseSensitive ? parts[2] == wanted : sameNoCase(parts[2], wanted);
      // A weight that is not a number counts as 0.
      int weight = std::atoi(parts[0].c_str());
      if (match && weight > bestWeight) {
        bestWeight = weight;
        best = parts[1];
      }
    }
    if (!best.empty()) return best;
  }
  return "";
}

// Candidates, in order: "Default Applications" of each config folder's mimeapps.list, then of each
// data folder's applications/mimeapps.list, then the "MIME Cache" lists. The first candidate whose
// desktop entry exists and whose Exec program is found on PATH wins. Only the program path is
// returned, not its arguments.
std::string defaultProgramOf(const std::string& mimeType) {
  if (mimeType.empty()) return "";
  std::vector<std::string> lists;
  for (auto& d : configFolders()) lists.push_back(d + "mimeapps.list");
  for (auto& d : dataFolders()) lists.push_back(d + "applications/mimeapps.list");
  std::vector<std::string> candidates;
  for (auto& l : lists)
    for (auto& id : splitList(keyFileValue(l, "Default Applications", mimeType), ';')) candidates.push_back(id);
  for (auto& d : dataFolders())
    for (auto& id : splitList(keyFileValue(d + "applications/mimeinfo.cache", "MIME Cache", mimeType), ';'))
      candidates.push_back(id);
  for (auto& id : candidates) {
    std::string entry = desktopEntryFile(id);
    if (entry.empty()) continue;
    auto args = splitCommandLine(keyFileValue(entry, "Desktop Entry", "Exec"));
    if (args.empty()) continue;
    std::string exe = onPath(args[0]);
    if (!exe.empty()) return exe;
  }
  return "";
}

// Names are tried in this order: the type with "/" as "-" ("text/plain" gives "text-plain"); then
// the generic icon from the first data folder that lists one; then "<media>-x-generic". For each
// name, Adwaita comes before hicolor, data folders go in order, and a PNG of the size (32 gives
// "32x32") comes before the scalable SVG.
std::string iconFileOf(const std::string& mimeType, int size) {
  if (mimeType.empty()) return "";
  std::vector<std::string> names;
  std::string own = mimeType;
  for (char& c : own)
    if (c == '/') c = '-';
  names.push_back(own);
  for (auto& d : dataFolders()) {
    std::string generic;
    std::ifstream in(d + "mime/generic-icons");  // "type:icon" lines
    std::string line;
    // The line must hold the whole type followed by ":", so "text/plain" never matches a line for
    // "text/plainx".
    while (std::getline(in, line))
      if (line.size() > mimeType.size() && line.compare(0, mimeType.size(), mimeType) == 0 &&
          line[mimeType.size()] == ':') {
        generic = line.substr(mimeType.size() + 1);
        break;
      }
    if (!generic.empty()) {
      names.push_back(generic);
      break;
    }
  }
  // A type without "/" uses itself whole: "foo" gives "foo-x-generic".
  names.push_back(mimeType.substr(0, mimeType.find('/')) + "-x-generic");
  const std::string sz = std::to_string(size) + "x" + std::to_string(size);
  for (auto& name : names)
    for (const char* theme : {"Adwaita", "hicolor"})
      for (auto& d : dataFolders()) {
        std::string base = d + "icons/" + theme + "/";
        for (const std::string& p : {base + sz + "/mimetypes/" + name + ".png", base + "scalable/mimetypes/" + name + ".svg"})
          if (isFile(p)) return p;
      }
  return "";
}

// Each call registers a new handle, even for a file seen before, until freeIcon. 0 means no type
// or icon was found.
int loadFileIcon(const std::string& ext, int size) {
  std::string file = iconFileOf(mimeTypeOfExtension(ext), size);
  if (file.empty()) return 0;
  std::lock_guard lock(gMutex);
  int h = gNextIcon++;
  gIcons[h] = file;
  return h;
}

// An unknown or freed handle gives "".
std::string iconFile(int handle) {
  std::lock_guard lock(gMutex);
  auto it = gIcons.find(handle);
  return it == gIcons.end() ? "" : it->second;
}

void freeIcon(int handle) {
  std::lock_guard lock(gMutex);
  gIcons.erase(handle);
}
}  // namespace platform

// ---- associations and shortcuts

namespace platform {
namespace {
bool endsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && sameNoCase(s.substr(s.size() - tail.size()), tail);
}

// Keeps the trailing slash: "/a/b.txt" gives "/a/", and a path without a slash gives "".
// fileNameOf gives "b.txt".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Apostrophes are kept, because the package below uses the result only in element text and
// double-quoted attributes.
std::string xmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop-entry string value: backslashes and line breaks escaped.
std::string valueEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses valueEscaped and also reads "\s" as a space. Any other escaped character stands for
// itself ("\x" gives "x"), and a lone trailing backslash is kept.
std::string valueUnescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (char c = s[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line, quoted where it holds a reserved character; "%" doubled.
std::string execArgument(const std::string& arg) {
  const bool quote = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return quote ? out + "\"" : out;
}

// The arguments of an Exec value (already unescaped), field codes such as %f left out.
std::vector<std::string> execArguments(const std::string& exec) {
  std::vector<std::string> args;
  std::string cur;
  bool inQuotes = false, any = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    // Inside quotes, a backslash takes the next character as it stands, undoing execArgument.
    if (inQuotes && c == '\\' && i + 1 < exec.size()) {
      cur += exec[++i];
    } else if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
      continue;
    } else if (c == '%' && i + 1 < exec.size()) {
      if (exec[++i] != '%') continue;  // a field code the opener fills in
      cur += '%';
    } else {
      cur += c;
    }
    any = true;
  }
  if (any) args.push_back(cur);
  return args;
}

std::string fileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string pathOfFileUrl(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return url;
  std::string out;
  for (size_t i = 7; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

// A folder that cannot be made is not reported here; the write that follows then fails and fills
// `error`.
bool writeFileMakingFolders(const std::string& path, const std::string& bytes, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folderOf(path), ec);
  return replaceFileContents(path, bytes, &error);
}

constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};  // hicolor's folders
// Records in the desktop entry which icon file it was made from, so writeAssociation can see that
// it was already written.
constexpr const char* kIconSourceKey = "X-Ombrant-Icon-Source";
}  // namespace

// Writes three files under the user's data folder: the icon in the hicolor theme, a
// shared-mime-info package under mime/packages, and a hidden desktop entry. The early Unchanged
// return compares only the recorded icon source with a.iconFile. The desktop and MIME databases
// are rebuilt only by refreshAssociations.
AssociationChange writeAssociation(const std::string& id, const TfileAssociation& a, std::string& error) {
  const std::string data = localAppDataFolder();
  const std::string entry = data + "applications/" + id + ".desktop";
  if (isFile(entry) && valueUnescaped(keyFileValue(entry, "Desktop Entry", kIconSourceKey)) == a.iconFile)
    return AssociationChange::Unchanged;
  if (a.ext.empty() || a.mimeType.find('/') == std::string::npos) {
    error = "no extension or MIME type";
    return AssociationChange::Failed;
  }
  std::string icon;
  if (!readWholeFile(a.iconFile, icon)) {
    error = "cannot read the icon " + a.iconFile;
    return AssociationChange::Failed;
  }
  std::string iconName = a.mimeType;
  for (char& c : iconName)
    if (c == '/') c = '-';
  // The theme's folder for the picture: the standard size nearest a PNG's width, or scalable.
  const std::string theme = data + "icons/hicolor/";
  std::string iconPath;
  // A PNG is its 8-byte signature then the IHDR chunk, whose big-endian width sits in bytes 16 to
  // 19. Hence at least 24 bytes are needed. The nearest size keeps the earlier one on a tie: width
  // 40 is 8 from both 32 and 48 and picks 32, and width 1000 picks 512.
  if (icon.size() >= 24 && icon.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    const auto* b = reinterpret_cast<const uint8_t*>(icon.data());
    const int width = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    int size = kThemeSizes[0];
    for (int s : kThemeSizes)
      if (std::abs(s - width) < std::abs(size - width)) size = s;
    iconPath = theme + std::to_string(size) + "x" + std::to_string(size) + "/mimetypes/" + iconName + ".png";
  } else if (icon.substr(0, 1024).find("<svg") != std::string::npos) {
    iconPath = theme + "scalable/mimetypes/" + iconName + ".svg";
  } else {
    error = "the icon " + a.iconFile + " is not a PNG or SVG picture";
    return AssociationChange::Failed;
  }
  // An earlier icon of another size would be shown at its own size: only the new one stays.
  std::vector<std::string> others{theme + "scalable/mimetypes/" + iconName + ".svg"};
  for (int s : kThemeSizes)
    others.push_back(theme + std::to_string(s) + "x" + std::to_string(s) + "/mimetypes/" + iconName + ".png");
  for (const std::string& o : others)
    if (o != iconPath) removeFile(o);

  // The package ties the glob "*.ext" and the icon name to the type, so the icon written above is
  // shown for files of that extension.
  const std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + xmlEscaped(a.mimeType) + "\">\n"
      "    <comment>" + xmlEscaped(a.description) + "</comment>\n"
      "    <icon name=\"" + xmlEscaped(iconName) + "\"/>\n"
      "    <glob pattern=\"*." + xmlEscaped(a.ext) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  // Name falls back to the extension. Exec passes one file through %f, and NoDisplay keeps the
  // entry out of menus.
  const std::string desktop = "[Desktop Entry]\nType=Application\nName=" +
                              valueEscaped(a.description.empty() ? a.ext : a.description) +
                              "\nExec=" + valueEscaped(execArgument(a.program)) + " %f\nMimeType=" + a.mimeType +
                              ";\nIcon=" + iconName + "\nNoDisplay=true\n" + kIconSourceKey + "=" +
                              valueEscaped(a.iconFile) + "\n";
  // The desktop entry goes last: it records the icon only once everything else is in place.
  if (!writeFileMakingFolders(iconPath, icon, error) ||
      !writeFileMakingFolders(data + "mime/packages/" + id + ".xml", package, error) ||
      !writeFileMakingFolders(entry, desktop, error))
    return AssociationChange::Failed;
  return AssociationChange::Written;
}

// Runs update-desktop-database on applications, then update-mime-database on mime, waiting for
// each and pumping messages if a pump is set. Only the second's outcome is returned. A step whose
// tool is not on PATH, or whose folder is absent, counts as false.
bool refreshAssociations() {
  const std::string data = localAppDataFolder();
  auto run = [](const std::string& program, const std::string& folder) {
    const std::string exe = onPath(program);
    if (exe.empty() || !isFolder(folder)) return false;
    int code = -1;
    return waitForProgram(startProgram(exe, {folder}), &code) && code == 0;
  };
  run("update-desktop-database", data + "applications");
  return run("update-mime-database", data + "mime");
}

// A name ending in ".desktop" (any case) gets a desktop entry: Type=Application when the target is
// runnable, else Type=Link with a file URL. Any other name becomes a symbolic link.
bool makeShortcut(const std::string& linkFile, const std::string& target, const std::string& params,
                  std::string& error) {
  if (linkFile.empty() || target.empty()) {
    error = "no shortcut name or target";
    return false;
  }
  const bool asEntry = endsWithNoCase(linkFile, ".desktop");
  struct stat st {};
  // lstat, so an existing link is judged as a link and not by what it points to. Only a link, or a
  // regular file for a desktop entry, may be replaced.
  if (::lstat(linkFile.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(asEntry && S_ISREG(st.st_mode))) {
    error = linkFile + " exists and is not a shortcut";
    return false;
  }
  const bool program = runnable(target);
  if (!params.empty() && !(asEntry && program)) {
    error = "only a desktop entry that runs a program keeps arguments";
    return false;
  }
  if (!asEntry) {
    // A link of a passing name, then renamed over the old one: the name never goes missing.
    const std::string temporary = linkFile + ".new-link";
    ::unlink(temporary.c_str());
    // symlink fails if the passing name exists, hence the unlink of any leftover just above.
    // rename replaces an old link at linkFile in one step.
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), linkFile.c_str()) != 0) {
      error = lastErrorText();
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  }
  std::string name = fileNameOf(linkFile);
  // The suffix is known to be there (asEntry): "Editor.DESKTOP" gives "Editor".
  name = name.substr(0, name.size() - 8);
  std::string text = "[Desktop Entry]\nName=" + valueEscaped(name) + "\n";
  if (program) {
    std::string exec = execArgument(target);
    // Parameters split by splitCommandLine's rules and quoted again one by one: `-a "b c"` gives
    // Exec=tool -a "b c".
    for (const std::string& a : splitCommandLine(params)) exec += " " + execArgument(a);
    text += "Type=Application\nExec=" + valueEscaped(exec) + "\n";
    // The program starts in its own folder; a target without "/" gets no Path.
    if (!folderOf(target).empty()) text += "Path=" + valueEscaped(folderOf(target)) + "\n";
  } else {
    text += "Type=Link\nURL=" + fileUrl(target) + "\n";
  }
  return replaceFileContents(linkFile, text, &error);
}

// Undoes makeShortcut. A symbolic link gives its target, read one level deep. A Link entry gives
// the decoded path of its URL. An Application entry gives its first Exec argument. Anything else
// gives "".
std::string shortcutTarget(const std::string& linkFile) {
  if (isLink(linkFile)) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(linkFile, ec).string();
    if (ec) return "";
    // A relative link target is read against the link's folder: link /a/l to "b/x" gives "/a/b/x".
    return target.empty() || target[0] == '/' ? target : folderOf(linkFile) + target;
  }
  if (!endsWithNoCase(linkFile, ".desktop") || !isFile(linkFile)) return "";
  const std::string type = keyFileValue(linkFile, "Desktop Entry", "Type");
  if (type == "Link") return pathOfFileUrl(valueUnescaped(keyFileValue(linkFile, "Desktop Entry", "URL")));
  if (type != "Application") return "";
  auto args = execArguments(valueUnescaped(keyFileValue(linkFile, "Desktop Entry", "Exec")));
  if (args.empty()) return "";
  // A bare program name is looked up on PATH, and gives "" when not found there.
  return args[0].find('/') == std::string::npos ? onPath(args[0]) : args[0];
}
}  // namespace platform
