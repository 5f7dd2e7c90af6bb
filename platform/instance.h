// TinstanceLock: one running copy of a program for the files it shares, held by a lock on the
// folder it shares. The copy that holds it says where its window is, so that a second start can
// bring that window forward instead of opening another.
// Implemented: [x] flock on the shared folder itself, found by every start whatever its
//              environment, its user, and whether it may write there (a read-only folder or
//              mount, a lock file of another user's, a folder or link where the file would be)
//              [x] a shared folder that cannot be made (a read-only home): the nearest folder of
//              the user's above it [x] where no folder takes a lock, a file of the first folder
//              where it can be made: the shared folder, $XDG_RUNTIME_DIR, the session's
//              /run/user/<uid>, the private temp folder [x] released when the process ends,
//              however it ends [x] the window's display and id, in the shared folder's file where
//              this user may write it, else in every runtime folder, and on the display itself
//              [ ] copies on other machines sharing one home (the lock is local)
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace x11 {
class TdisplayName;
}

// Where a lock may be kept, first choice first: $XDG_RUNTIME_DIR and the session's /run/user/<uid>
// where they are folders of ours, then the user's private temporary folder. A start whose
// environment lacks the variable still finds the session's folder.
[[nodiscard]] std::vector<std::string> runtimeFolders();

class TinstanceLock {
 public:
  enum class Result {
    Held,     // this process holds the lock now
    Running,  // another copy holds it
    NoLock,   // no lock file could be made: the caller runs unguarded
  };
  TinstanceLock();
  ~TinstanceLock();
  TinstanceLock(const TinstanceLock&) = delete;
  TinstanceLock& operator=(const TinstanceLock&) = delete;

  // Takes the lock of `program` for `shared` (the folder whose files the copies would share; the
  // caller makes it first). The lock is on that folder, so copies that share nothing run side by
  // side and a start finds the copy that shares its files whatever the environment it was given.
  // A shared folder that is missing (it could not be made) is stood for by the nearest folder
  // above it, where that is a folder of this user's: every start on the same files finds that one
  // too, and two missing shared folders below it share its lock. Where no folder takes a lock
  // (none is this user's, or the file system keeps none), a lock file takes its place: in the
  // shared folder, else in the first of `elsewhere` where it can be, named after both (one
  // unwritable or gone is passed over, as every copy passes it over). Nothing is written before
  // the lock is held, and nothing in a folder that stands for the shared one.
  Result acquire(const std::string& program, const std::string& shared,
                 const std::vector<std::string>& elsewhere = runtimeFolders());
  // Held: says where this copy's window is, for the next start to find: in the files, and on the
  // display (":1") by a name held for the window.
  void announce(const std::string& display, unsigned long window);
  // Running: the display and window the copy that holds the lock announced, read from the files,
  // else found on this start's own display by the holder's name there; waits at most waitMs for a
  // copy still starting. False when none was announced in that time.
  bool runningWindow(std::string& display, unsigned long& window, uint32_t waitMs) const;
  // Held: where the window is told (the lock file, else the folder). Running: what the holder holds.
  [[nodiscard]] const std::string& path() const { return fpath; }
  [[nodiscard]] const std::string& error() const { return ferror; }

 private:
  void release();
  int fd = -1;                        // what holds the lock: the folder, or a lock file
  std::vector<int> told;              // held: the files the window is written to, each held too
  std::vector<std::string> toldIn;    // running: where the holder may have written it
  std::string fpath, ferror;
  std::string fname;                  // the program and its shared folder: the name on the display
  std::unique_ptr<x11::TdisplayName> fshown;  // held: the name held for the window
};

}  // namespace platform
