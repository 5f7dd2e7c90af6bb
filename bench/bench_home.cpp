// The benchmarks' own world (bench_home.h): the program's own folders (home, documents, data,
// temporary files and a stand-in for the program's folder), made before anything reads them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_home.h"
#include "core/r_base.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace benchhome {
namespace {
std::string& own() {
  static std::string dir;
  return dir;
}
bool kept = false;  // the folder outlives the program (setUpIn)

void makeFolder(const std::string& f) {
  std::error_code ec;
  fs::create_directories(f, ec);
  if (ec) {
    std::fprintf(stderr, "bench: cannot make %s: %s\n", f.c_str(), ec.message().c_str());
    std::exit(2);
  }
}

std::string xmlText(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Fontconfig reads the fonts as the configuration in force names them, but caches what it finds
// out of date (a font folder just installed into) in a folder of the program's own: the first
// cache folder it may write is the one it writes, and run as root that was the system's
// (/var/cache/fontconfig), no benchmark's to write. Caches still good are read where they are
// (a stale one of the system's is still opened to read and write, for a lock: nothing is written).
void ownFontCache() {
  const char* given = std::getenv("FONTCONFIG_FILE");
  // A name without a folder is looked up where fontconfig looks up its own "fonts.conf".
  const std::string config = given && *given ? given : "fonts.conf";
  makeFolder(own() + "fontconfig");
  const std::string file = own() + "fonts.conf";
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) {
    std::perror(("bench: cannot write " + file).c_str());
    std::exit(2);
  }
  std::fprintf(f,
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
               "  <cachedir>%s</cachedir>\n  <include ignore_missing=\"yes\">%s</include>\n</fontconfig>\n",
               xmlText(own() + "fontconfig").c_str(), xmlText(config).c_str());
  if (std::fclose(f) != 0) {
    std::perror(("bench: cannot write " + file).c_str());
    std::exit(2);
  }
  setenv("FONTCONFIG_FILE", file.c_str(), 1);
}
}  // namespace

const std::string& folder() { return own(); }

std::string path(const std::string& name) { return own() + name; }

std::string freshHome() {
  static int serial = 0;
  const std::string home = own() + "home-" + std::to_string(++serial) + "/";
  const std::string docs = home + "Documents", data = home + ".local/share", config = home + ".config",
                    cache = home + ".cache";
  for (const std::string& f : {docs, data, config, cache}) makeFolder(f);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  return home;
}

void setUp() {
  const char* t = std::getenv("TMPDIR");
  std::string pattern = std::string(t && *t ? t : "/tmp") + "/kestrova-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("bench: cannot make a folder of its own");
    std::exit(2);
  }
  own() = pattern + "/";
  makeFolder(own() + "tmp");
  setenv("TMPDIR", (own() + "tmp").c_str(), 1);
  ownFontCache();
  freshHome();
  // The program's folder is the services object's first configuration folder and the home of
  // its log until a benchmark sets another: a data folder of our own stands in for it.
  makeFolder(own() + "data");
  platform::setExePathForTesting(own() + "data/" + platform::exeName());
  // The folder goes however the program ends normally, also after a benchmark calls exit.
  std::atexit(tearDown);
}

void setUpIn(const std::string& folder) {
  own() = folder.back() == '/' ? folder : folder + "/";
  kept = true;
  makeFolder(own() + "tmp");
  setenv("TMPDIR", (own() + "tmp").c_str(), 1);
  // Kept too: the next run reads what this one cached.
  ownFontCache();
  const std::string home = own() + "home/", docs = home + "Documents", data = home + ".local/share",
                    config = home + ".config", cache = home + ".cache";
  for (const std::string& f : {docs, data, config, cache, own() + "data"}) makeFolder(f);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  platform::setExePathForTesting(own() + "data/" + platform::exeName());
}

void tearDown() {
  if (own().empty() || kept) return;
  std::error_code ec;
  fs::remove_all(own(), ec);
  own().clear();
}
}  // namespace benchhome

