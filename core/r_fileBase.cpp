// r_fileBase: see r_fileBase.h. Nothing here logs or needs `os`.
#include "core/r_fileBase.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace r_fileBase {

// Maps the csidl constants to platform folders. Both appdata constants give the same local folder,
// and any other value gives an empty string.
std::string LocationOf(int csidl) {
  switch (csidl) {
    case csidl_personal: return platform::documentsFolder();
    case csidl_fonts: return platform::fontsFolder();
    case csidl_local_appdata:
    case csidl_common_appdata: return platform::localAppDataFolder();
    case csidl_system: return platform::systemProgramsFolder();
    case csidl_program_files: return platform::programPackagesFolder();
    default: return {};
  }
}

std::string LocationOfProgramData() { return LocationOf(csidl_common_appdata); }

// The relative part is appended without a separator of its own.
std::string commonPathsFile() { return LocationOfProgramData() + "Ombrant/common data/paths.txt"; }

std::string commonPath(const std::string& name) {
  // The folder is made even when the file is only being read.
  MakeDirectory(ExtractFilePath(commonPathsFile()));
  TStringList list;
  // A missing or unreadable file reads the same as an unknown name: an empty string.
  if (!FileExists(commonPathsFile()) || !list.loadFromFile(commonPathsFile())) return {};
  int i = list.indexOfName(name);
  return i < 0 ? std::string() : TStringList::valueOf(list[i]);
}

bool setCommonPath(const std::string& name, const std::string& value) {
  const std::string file = commonPathsFile();
  MakeDirectory(ExtractFilePath(file));
  TStringList list;
  if (FileExists(file)) list.loadFromFile(file);
  // The old entry is dropped and the new one appended, so a changed name moves to the end of the
  // file.
  if (int i = list.indexOfName(name); i >= 0) list.remove(i);
  list.add(name + "=" + value);
  // The whole list is written back, not just the changed line.
  return platform::replaceFileContents(file, list.text());
}

bool FileExists(const std::string& name) { return platform::isFile(name); }

bool CopyFileSafely(const std::string& from, const std::string& to) {
  std::string bytes;
  // The whole source is held in memory, and the target is written only after the source was read
  // in full.
  return platform::readWholeFile(from, bytes) && platform::replaceFileContents(to, bytes);
}

std::string ExtractFilePath(const std::string& s) {
  auto sep = s.find_last_of("/\\");
  // The trailing separator is kept: "a/b/c.txt" gives "a/b/", and a bare "c.txt" gives "".
  return sep == std::string::npos ? std::string() : s.substr(0, sep + 1);
}

bool MakeDirectory(const std::string& dir) {
  std::string d = dir;
  // The trailing separator goes so that ExtractFilePath yields the parent. "/a/b/" becomes "/a/b"
  // with parent "/a/"; the recursion strips that to "/a" with parent "/", which strips to empty
  // and counts as made.
  if (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  if (d.empty() || platform::isFolder(d)) return true;
  std::string parent = ExtractFilePath(d);
  if (!parent.empty() && !MakeDirectory(parent)) return false;
  return platform::makeFolder(d);
}

bool FileList(const std::string& dir, const std::string& ext, TStringList& list) {
  list.clear();
  std::string d = platform::withSlash(dir);
  // "*" takes every file, as "*.*" does where the names come from.
  for (const auto& name : platform::listFolder(d, ext == "*" ? "*" : "*." + ext, platform::Entries::Files))
    list.add(d + name);
  // Returns false both for an empty folder and for one with no file of that extension.
  return list.count() > 0;
}

bool fileOpen(int& f, const std::string& filename) {
  f = platform::openRead(filename);
  return f != platform::kNoFile;
}

bool fileCreate(int& f, const std::string& filename) {
  f = platform::kNoFile;
  // Emptied in place (links followed, owner and other names kept), never when read-only: a
  // privileged user could write it anyway.
  if (FileExists(filename) && platform::isReadOnly(filename)) return false;
  f = platform::createTruncate(filename);
  return f != platform::kNoFile;
}

bool Fileamend(int& f, const std::string& filename) {
  f = platform::kNoFile;
  // The attribute is checked, not only the open: a privileged user could write it anyway.
  if (FileExists(filename) && platform::isReadOnly(filename)) return false;
  // An existing file is opened without truncation and its position set to 0, so writes overwrite
  // from the start and bytes beyond what is written stay.
  f = FileExists(filename) ? platform::openReadWrite(filename) : platform::createTruncate(filename);
  if (f == platform::kNoFile) return false;
  platform::seekFile(f, 0);
  return true;
}

int64_t FileRead(int f, void* v, int64_t size) { return platform::readFile(f, v, size); }
bool FileWrite(int f, const void* v, int64_t size) { return platform::writeFile(f, v, size); }
// True when the seek lands at a non-negative position.
bool FileSeek(int f, int64_t position) { return platform::seekFile(f, position) >= 0; }
int64_t FilePosition(int f) { return platform::filePosition(f); }
int64_t filesize(int f) { return platform::fileLength(f); }
bool FileClose(int f) { return platform::closeFile(f); }

platform::TDateTime FileDateTime(const std::string& name) {
  platform::TDateTime c = 0, a = 0, w = 0;
  // The creation time, or 0 when the file is missing or its times cannot be read.
  return FileExists(name) && platform::fileTimes(name, c, a, w) ? c : 0;
}

platform::TDateTime FileLastModified(const std::string& name) {
  platform::TDateTime c = 0, a = 0, w = 0;
  // The last write time, or 0 under the same conditions.
  return FileExists(name) && platform::fileTimes(name, c, a, w) ? w : 0;
}
}  // namespace r_fileBase
