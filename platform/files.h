// Files on Linux for the system's file services: integer handles (POSIX descriptors) with 64-bit
// positions, attributes (a dot name is hidden, no owner write bit is read-only), file times in UTC
// date-time values at full precision, advisory locks, folder listing by wildcard, whole-file writes.
// Implemented: [x] handles [x] attributes [x] times [x] locks [x] listing (fnmatch, no case)
//              [x] replace-by-rename writes [x] exclusive creation [x] rename without replacing
//              [x] streamed replace-by-rename writes [x] saves through links, keeping owner,
//              attributes and other names [x] copies into a file of several names finished
//              after a kill
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/datetime.h"

namespace platform {
constexpr int kNoFile = -1;

// Handles: -1 when the call failed. Opening never creates unless said; opening a file that may
// hold a save a kill cut off (one of several names, or one marked) first finishes it
// (finishInterruptedSave); a reader that must not take a file it cannot finish for whole asks
// finishInterruptedSave itself.
int openRead(const std::string& path);
int openReadWrite(const std::string& path);
int createTruncate(const std::string& path);  // created when missing, else emptied; mode 0666 & ~umask
int openAppend(const std::string& path);      // created when missing; every write goes to the end
// Creates a new file that did not exist before (false when the name is taken or the folder is missing).
bool createExclusive(const std::string& path);
bool closeFile(int fd);
// Bytes read (0 at the end or on failure); never reads past `size`.
int64_t readFile(int fd, void* buf, int64_t size);
// True when every byte was written (retries short writes).
bool writeFile(int fd, const void* buf, int64_t size);
// Absolute position; -1 on failure.
int64_t seekFile(int fd, int64_t position);
int64_t filePosition(int fd);
int64_t fileLength(int fd);  // the position is left where it was

// Advisory locks. lockRange waits for nothing: false when another process holds the range.
bool lockRange(int fd, int64_t start, int64_t length);
bool unlockRange(int fd, int64_t start, int64_t length);
// True when another process holds a lock on any part of the file.
bool fileLockedByOther(const std::string& path);

// Kinds of entries.
bool isFile(const std::string& path);    // a regular file, links followed
bool isFolder(const std::string& path);  // a folder, links followed
bool isLink(const std::string& path);    // the entry itself is a symbolic link
bool isHiddenName(std::string_view name);  // begins with a full stop
bool isReadOnly(const std::string& path);  // the owner may not write it
bool setReadOnly(const std::string& path, bool readOnly);
// What tells one file from another however many names it has, as the kernel gives it: a copy,
// even one that carries its attributes along, is another file, and so is a file made later in the
// place of one removed. Zero `ino` when it cannot be read. Compared for equality only: a file made
// while the clock stood ahead is no older or newer than another for it.
struct TfileId {
  uint64_t ino = 0, born = 0;  // born: the creation time in nanoseconds, 0 where it is not kept
  // The inode's generation number with bit 32 set, which the file system changes when it gives
  // the inode to a new file; 0 where it keeps none, or it was not read.
  uint64_t gen = 0;
  bool operator==(const TfileId&) const = default;
};
// From a descriptor, the generation number with the rest. Open it for writing where the file may
// stand in a lower layer of an overlay: the opening copies it up, and it becomes another file.
TfileId fileIdOf(int fd);
// Links followed; without the generation number, which takes the file opened.
TfileId fileIdAt(const std::string& path);
// Whether an identity kept in a record names the file that has `now`: every part both give is
// equal (a record of an earlier form keeps no generation number).
bool sameFile(const TfileId& kept, const TfileId& now);
// Whether a kept identity tells its file from any other that had or will have its inode on the
// file system of `fd`: it has a generation number or a creation time, or that file system never
// gives an inode number twice (a tmpfs, a ramfs).
bool identityTold(const TfileId& kept, int fd);
// False when the entry is missing; the size in bytes otherwise.
bool fileSize(const std::string& path, int64_t& size);

// Times as UTC date-time values (days since 1899-12-30) with the file system's full precision.
// Creation falls back to the last write where the file system keeps no birth time.
bool fileTimes(const std::string& path, TDateTime& created, TDateTime& accessed, TDateTime& written);
// Sets the last access and last write times (Linux keeps no settable creation time).
bool setFileTimes(const std::string& path, TDateTime accessed, TDateTime written);

// Entry names of a folder matching a wildcard pattern (fnmatch, letter case ignored), in the
// order the folder gives them; "." and ".." never appear.
enum class Entries { Files, Folders, All };
std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern, Entries kind,
                                    bool withHidden = false);

// Whether a name matches a wildcard pattern ("*", "?", "[...]"), letter case ignored.
bool fnmatchNoCase(const std::string& pattern, const std::string& name);

bool makeFolder(const std::string& path, unsigned mode = 0777);
// A real folder (not a link) owned by this user that nobody else may enter; makes it so when it
// is ours but too open.
bool ensurePrivateFolder(const std::string& path);  // one level; true when it exists afterwards
bool removeFile(const std::string& path);    // unlinks a file or a link, never a folder
bool removeFolder(const std::string& path);  // an empty folder
bool renameFile(const std::string& from, const std::string& to);
// Moves a file to a name that must not exist yet: false, and nothing moved, when it does.
bool renameNoReplace(const std::string& from, const std::string& to);
// Copies into a new file beside the target and puts it in place as replaceFileContents does (links
// followed, a read-only target refused): a failed copy leaves the old target whole. The copy keeps
// the old target's permissions (a new one gets the source's); the same file under two names is
// refused, and so is a source holding a save cut off part way that cannot be finished (see
// finishInterruptedSave), which `error` says.
bool copyFileBytes(const std::string& source, const std::string& target, std::string* error = nullptr);

// Where a save of `path` writes, and whether it may. Symbolic links are followed to their end (a
// relative one read from its own folder): the save writes the file the last link leads to, beside
// it, and every link stays a link. A link leading to no file gets its file made where it points,
// when that folder exists. False, and nothing written, with `error` naming the file, when:
// - the path is a link whose folder is missing, a chain of more than 40 links or a loop;
// - it is a link in a shared sticky folder (anyone may add, only owners delete) that neither this
//   user nor the folder's owner made: the system's own rule for following links refuses those;
// - what it leads to is not a regular file (a folder, a device);
// - the file may not be written by this user, or by anyone (no write permission bit at all counts
//   as read-only for root as well).
// `target` is the file to write; a path with no file yet is its own target, and its folder is
// checked only when the save makes its temporary there.
bool resolveSaveTarget(const std::string& path, std::string& target, std::string& error);
// The file `path` leads to through any chain of links, as a save finds it, whatever the file is and
// whoever may write it (a name for what belongs to the file itself, such as an edit journal kept
// beside it); `path` itself where a link cannot be followed.
[[nodiscard]] std::string resolveLinks(const std::string& path);

// The mode the system gives a file made in `folder` when `asked` for: less the umask, or, in a
// folder with a default access list, less what the list gives the owner, the group (its mask) and
// others, the umask not counting there. A save's new file gets it.
[[nodiscard]] unsigned newFileMode(const std::string& folder, unsigned asked = 0666);

// Flush::Later skips flushing the new file to disk before it is put in place: it is still whole
// or not there after a kill or a full disk, but may be lost with the machine's power.
enum class Flush { ToDisk, Later };
enum class Links { Follow, Replace };

// A save for writers that fill the new file themselves, by descriptor or by name. open() resolves
// `path` as resolveSaveTarget does and makes the temporary file beside the target (see
// makeTemporaryBeside). commit() gives it what the old file had: its mode, its owner and group
// (where this process may set them; else the group alone, else the new file stays this user's) and
// its extended attributes (a "user." one that cannot be copied fails the save); then flushes it and
// renames it over the target. A file with more than one name would lose the others to a rename:
// its new contents, whole in the temporary first, are copied into the old file itself, which keeps
// its names, owner and attributes. Room for all of it is reserved before a byte is copied (on a
// file system without reservations, a byte written in each page to come), and another save's copy
// into the same file waits for this one. The old bytes are kept aside after the new ones in the
// temporary, renamed ".<name>.~copy-XXXXXX", until the copy is whole: a copy cut off by a kill
// is finished by the next save or opening of the file (see finishInterruptedSave), one that fails
// otherwise puts the old bytes back; the folder is flushed to disk with the record's name before a
// byte of the file is written over. A save not committed, or whose commit fails, removes its
// temporary and leaves the old file as it was, but for one case: a renamed file whose folder cannot
// be flushed to disk (a failing disk, a network file system) fails the save with the new contents
// in place, which lastFailedSaveReplaced() tells.
class TfileSave {
 public:
  TfileSave() = default;
  TfileSave(const TfileSave&) = delete;
  TfileSave& operator=(const TfileSave&) = delete;
  ~TfileSave() { abandon(); }

  // `freshMode` (less the umask) is the mode of a file that did not exist. Links::Replace puts
  // the new file in place of a link found at `path` instead of following it, as an archive
  // unpacked into a folder must never write outside it.
  bool open(const std::string& path, std::string& error, unsigned freshMode = 0666, Links links = Links::Follow);
  [[nodiscard]] int fd() const { return ffd; }
  [[nodiscard]] const std::string& temporary() const { return ftemp; }
  [[nodiscard]] const std::string& target() const { return ftarget; }
  // `byName`: the writer may have filled the temporary through its name (and made it anew); false
  // when it wrote through fd() alone, which the commit then uses as it stands.
  bool commit(std::string& error, Flush flush = Flush::ToDisk, bool byName = true);
  void abandon();  // removes the temporary; does nothing once committed

 private:
  int ffd = -1;  // the temporary's; holds its lock until the save ends
  std::string ftemp, ftarget;
  unsigned ffresh = 0666;
  Links flinks = Links::Follow;
  std::pair<dev_t, ino_t> fmadeFresh{};  // the temporary made with the new file's mode, when so made
};

// The temporary file a save writes: ".<name>.~save-XXXXXX" beside `target` (taken as it stands: no link
// is followed; a name too long for that is cut), made after the same file's leftovers are removed,
// and locked until the returned descriptor is closed, which the writer does once the file is
// renamed or removed. Such files left by a killed save are removed first: those of the same file at
// once, others of this user's named after a file of the folder once untouched for a minute.
// kNoFile (-1) with errno set when it cannot be made.
int makeTemporaryBeside(const std::string& target, std::string& temp);

// Writes the bytes to a new file beside the file `path` leads to, flushes it to disk and puts it
// in place as TfileSave does, so readers find the old file or the new one whole, never a mix. On
// failure or refusal (see resolveSaveTarget) the temporary file is removed, `error` says why, and
// the old file is untouched unless lastFailedSaveReplaced().
bool replaceFileContents(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         Flush flush = Flush::ToDisk);
// The same for a file made of several pieces written one after the other.
bool replaceFileContents(const std::string& path, std::span<const std::string_view> pieces,
                         std::string* error = nullptr, Flush flush = Flush::ToDisk);
// The reason a write of `path` failed, naming the file once: `why` itself where it names the file
// already (as the reasons of the saves above do), else "cannot write <path>: <why>".
[[nodiscard]] std::string writeFailure(const std::string& path, const std::string& why);

// A file being written by replaceFileStreamed: appended bytes gather in a buffer that goes to
// the file whenever it fills, so a file of any size is written without holding it whole. After a
// failed write the sink is failed() and drops everything appended later.
class TfileSink {
 public:
  TfileSink(const TfileSink&) = delete;
  TfileSink& operator=(const TfileSink&) = delete;

  void append(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may point nowhere, which memcpy must not be given
    if (bytes.size() <= kCapacity - fused) {
      std::memcpy(fbuf.get() + fused, bytes.data(), bytes.size());
      fused += bytes.size();
    } else {
      appendLarge(bytes);
    }
  }
  void append(char c) {
    if (fused == kCapacity) drain();
    fbuf[fused++] = c;
  }
  [[nodiscard]] bool failed() const { return ffailed; }

 private:
  friend bool replaceFileStreamed(const std::string&, const std::function<bool(TfileSink&)>&, std::string*, Flush);
  explicit TfileSink(int fd);
  void appendLarge(std::string_view bytes);
  bool drain();  // writes the buffer out; false once any write failed

  static constexpr size_t kCapacity = size_t(1) << 18;
  int ffd;
  std::unique_ptr<char[]> fbuf;  // never zero-filled: only the first fused bytes are read
  size_t fused = 0;
  bool ffailed = false;
  int ferrno = 0;  // why the first write failed
};

// The same for a file made as it is written: `fill` appends to the sink and answers false to give
// the file up (the old one stays, `error` says the save was cancelled). A write that fails (a
// full disk) fails the save however `fill` answers; `fill` may stop early when the sink failed().
bool replaceFileStreamed(const std::string& path, const std::function<bool(TfileSink&)>& fill,
                         std::string* error = nullptr, Flush flush = Flush::ToDisk);
// A save into a file of several names that a kill or the machine's power cut off part way is
// finished: each name then holds the new contents whole (the old where the disk has no room for
// the new). The record beside the file (a save's ".<name>.~copy-XXXXXX") is applied only where
// every 4 KiB block of the file holds its new bytes or its old ones. The record is found through
// any name of the file, also once the others are removed or its folder renamed: the file carries
// its path while the copy is under way (a file system that keeps no such mark refuses a copy into
// a file with names in other folders). A save finds them itself, and so do openRead and
// openReadWrite; other readers call this first.
// Returns why the file must still be read only, never written over nor taken for whole; empty when
// it is whole. So it is where the record is lost, where this user may not write the file, where
// another writer's edit in place is not finished yet (see markInPlaceWrite), and where the file
// has been changed by someone else since the kill: the record is then kept as
// ".<name>.~kept-XXXXXX", never removed, and the file stays read only until that is removed.
// A mark belongs to the file it was written on (fileIdOf): a copy that carries another file's mark
// is never finished from, nor removes, that file's record; it opens as it is where the mark's check
// finds it whole, or where it holds byte for byte what that file holds now, whole (a copy taken
// again over it), and is read only otherwise, the reason naming how to use it as it stands. Once
// that record is gone from where it was written, a record of its name and file moved beside the
// copy with it (a folder moved to another file system) finishes the copy. A record names its file
// by the identity the kernel gives it (sameFile); one whose file cannot be told from another that
// had its inode is never applied, and the file stays read only, the reason saying what to do.
std::string finishInterruptedSave(const std::string& path);
// The same reason, finishing nothing (say for a reader without write access).
std::string unfinishedSave(const std::string& path);
// A writer that changes a file of several names in place, keeping what it needs to finish a write
// cut off part way in a record of its own beside the name it writes through (a dBase table's
// journal), marks the file with the record's full path, flushed to disk, before it writes a byte:
// an opening through any name then finds the record (inPlaceWriteRecord), and every other reader
// takes the file for read only until the mark goes. On a file system that keeps no mark, only a
// file whose every name stands beside the record may be written: false, `why` set, otherwise.
// `check` tells a copy of the file taken meanwhile (cp -a, rsync -aX, tar --xattrs carry the mark
// along) whether it holds the file as it was before the write or as it is after it, whole.
struct TwriteCheck {
  int64_t before = -1, after = -1;  // the file's sizes; -1 when nothing can be told
  struct Tregion {
    int64_t at = 0, oldLength = 0, newLength = 0;
    uint64_t oldSum = 0, newSum = 0;
  };
  std::vector<Tregion> regions;
  // The bytes at `at` before the write and after it.
  void add(int64_t at, std::string_view old, std::string_view fresh);
};
bool markInPlaceWrite(int fd, const std::string& record, std::string& why, const TwriteCheck& check = {});
// Once the write is whole, before its record goes: a file marked always has its record.
void unmarkInPlaceWrite(int fd);
void unmarkInPlaceWrite(const std::string& path);
// The record another writer's mark on the file at `path` names, found again where its folder was
// renamed since (the marked path when it is found nowhere); empty when the file carries no such
// mark.
[[nodiscard]] std::string inPlaceWriteRecord(const std::string& path);
// A write cut off part way that is not finished, as someone else has changed the file since: its
// record is kept aside as `kept`, and the file stays marked with it, read only for every reader,
// until someone removes that record.
void markSetAside(const std::string& path, const std::string& kept);
// True when the file `path` leads to is mounted over a name of its own (a file bind-mounted
// elsewhere): a journal kept beside that name stands where an opening through the file's own
// name never looks, as with a second name in another folder.
[[nodiscard]] bool mountedApart(const std::string& path);
// A database engine keeps the journal of a change beside the name it opened the file through, and
// finds it only there: a file of several names open for writing is marked with that journal's full
// path, so that an opening through another name first lets the engine put right, through the
// journal's own name, a change a kill cut off (engineJournals). Call it once the engine has the
// file open for writing, before it writes: on an overlay, that opening copied the file up. The
// mark names, beside it, the journal of every other name that may still hold part of a change
// (one that holds a change a kill left, or one an open connection may write, told by a lock each
// holds on its name's folder, from any process), and each goes at its connection's close where its
// journal holds nothing; the mark goes with the last.
// On a file system that keeps no mark, a file with names outside the journal's folder cannot be
// written so: false, `why` set (an opening through one of its names in the journal's folder finds
// the journal beside that name, engineJournals).
bool markEngineJournal(const std::string& path, const std::string& journal, std::string& why);
void unmarkEngineJournal(const std::string& path, const std::string& journal);
// The journals an engine's mark on the file at `path` names, found again where their folders were
// renamed since; on a file system that keeps no mark, those beside another name of the file in its
// folder; none when there are none.
[[nodiscard]] std::vector<std::string> engineJournals(const std::string& path);
// Tests: `step` runs at each step of every copy into a file of several names ("kept": the old
// bytes are aside; "reserved"; "copied": after each mebibyte; "done": before the record goes)
// until it is cleared with an empty one.
void probeCopyStepsForTesting(std::function<void(std::string_view step)> step);

// Tests make the next replaceFileContents or replaceFileStreamed of path (of any file when empty)
// fail after its temporary file is written (a full disk).
void failNextReplaceForTesting(const std::string& path = {});
// Tests make the next flush of a folder to disk fail (EIO), as a failing disk would.
void failNextFolderSyncForTesting();

// Whether the last save of this thread that failed (TfileSave, replaceFileContents,
// replaceFileStreamed, copyFileBytes) had put its new contents under the file's name already, only
// the flush of its folder to disk failing: the old contents are gone, and no caller may say the
// file is as it was. A save that succeeds leaves the answer as it is, so the log written on the way
// to a message does not change it.
[[nodiscard]] bool lastFailedSaveReplaced();

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

// A write past the process's file size limit (ulimit -f) fails (EFBIG) and the writer says so,
// where the system's signal for it would end the program with all its work. Programs it starts get
// the system's default again; a signal already set aside by the process's parent stays so.
void letWritesPastTheSizeLimitFail();

// The text of the last failed call (errno).
std::string lastErrorText();
}  // namespace platform
