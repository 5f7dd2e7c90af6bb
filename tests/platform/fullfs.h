// A file system that is full: a small tmpfs, or an ext2 image (a file system that can reserve no
// room ahead), mounted on a fresh folder and filled to the last byte when the test asks. Mounting
// needs root; where the test may not mount, it skips with a message. The mount lives in a mount
// namespace of the test's own where it can have one, so a crashed test leaves nothing mounted
// behind (and the image's loop device is let go with it).
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/testenv.h"

namespace fullfs {

// Ramfs keeps no user attributes (and has no size: it never fills). Ext2SmallInodes has 128-byte
// inodes, which keep no creation time (their generation numbers the file system still gives);
// Ext4 keeps creation times, which setCreationTime may set.
enum class Kind { Tmpfs, Ext2, Ramfs, Ext2SmallInodes, Ext4 };

class FullFolder {
 public:
  // Mounts `size` bytes (the image's, for ext2: 1 KiB blocks, none kept for root); ready() is
  // false (and the reason given) when this process may not.
  explicit FullFolder(Kind kind = Kind::Tmpfs, long size = 512 << 10) {
    static const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0 &&
                                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)ownNamespace;
    std::string pattern = testenv::tempDir() + "full-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      why_ = "cannot make a folder: " + std::string(std::strerror(errno));
      return;
    }
    folder_ = pattern + "/";
    if (kind == Kind::Ext2 || kind == Kind::Ext2SmallInodes || kind == Kind::Ext4) {
      mountImage(pattern, size, kind);
      return;
    }
    const std::string options = kind == Kind::Ramfs ? "mode=0700" : "size=" + std::to_string(size) + ",mode=0700";
    const char* type = kind == Kind::Ramfs ? "ramfs" : "tmpfs";
    if (::mount(type, pattern.c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = "cannot mount a " + std::string(type) + " (" + std::string(std::strerror(errno)) + "); run the tests as root";
      return;
    }
    mounted_ = true;
  }
  ~FullFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    if (!image_.empty()) ::unlink(image_.c_str());
  }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  [[nodiscard]] bool ready() const { return mounted_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }

  // Writes a file that takes every block left.
  void fill() { fillFolder(folder_); }
  static void fillFolder(const std::string& folder) {
    std::ofstream f(folder + "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (f.write(block.data(), block.size()) && f.flush()) {
    }
    f.close();
    // Stream buffering may leave a part block: top it up byte by byte.
    std::ofstream g(folder + "filler", std::ios::binary | std::ios::app);
    g.rdbuf()->pubsetbuf(nullptr, 0);
    while (g.put('f')) {
    }
  }

  // Fills the disk, then gives `bytes` of it back (whole pages): room for a small file, not a
  // large one.
  void fillLeaving(size_t bytes) {
    fill();
    const std::string filler = folder_ + "filler";
    const auto size = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler, size > bytes ? size - bytes : 0);
  }

  // Sets the creation time of the file `name` in the folder (an image's only) to `seconds` after
  // the epoch, as the file system's own tool does it: the image is let go, changed and mounted
  // again. False, with the reason in why(), when that fails.
  bool setCreationTime(const std::string& name, long long seconds) {
    struct stat st {};
    if (image_.empty() || ::stat((folder_ + name).c_str(), &st) != 0) {
      why_ = "no image, or no file " + name;
      return false;
    }
    int status = -1;
    const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    std::string said = testenv::runCommand(path + "umount '" + folder_ + "'", &status);
    if (status == 0)
      said = testenv::runCommand(path + "debugfs -w -R 'set_inode_field <" + std::to_string(st.st_ino) + "> crtime @" +
                                     std::to_string(seconds) + "' '" + image_ + "' 2>&1",
                                 &status);
    if (status == 0)
      said = testenv::runCommand(path + "mount -o loop,nosuid,nodev -t " + type_ + " '" + image_ + "' '" + folder_ + "'", &status);
    if (status != 0) {
      mounted_ = false;
      why_ = "cannot set a creation time with debugfs: " + said;
    }
    return status == 0;
  }

  // Every name in the folder but the filler (and ext2's lost+found), sorted.
  [[nodiscard]] std::vector<std::string> names() const { return namesIn(folder_); }
  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename() != "filler" && e.path().filename() != "lost+found")
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // The image is made by the system's own tool and mounted through a loop device.
  void mountImage(const std::string& at, long size, Kind kind) {
    image_ = folder_.substr(0, folder_.size() - 1) + ".img";
    std::ofstream(image_, std::ios::binary).close();
    if (::truncate(image_.c_str(), size) != 0) {
      why_ = "cannot make an image: " + std::string(std::strerror(errno));
      return;
    }
    int status = -1;
    const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    type_ = kind == Kind::Ext4 ? "ext4" : "ext2";
    const std::string options = kind == Kind::Ext2SmallInodes ? " -I 128" : "";
    std::string said = testenv::runCommand(path + "mkfs." + type_ + " -q -F -b 1024 -m 0" + options + " '" + image_ + "' 2>&1", &status);
    if (status != 0) {
      why_ = "cannot make an " + type_ + " image (mkfs." + type_ + " of e2fsprogs, installed by scripts/setup.sh): " + said;
      return;
    }
    said = testenv::runCommand(path + "mount -o loop,nosuid,nodev -t " + type_ + " '" + image_ + "' '" + at + "'", &status);
    if (status != 0) {
      why_ = "cannot mount an " + type_ + " image (" + said + "); run the tests as root where loop devices may be used";
      return;
    }
    mounted_ = true;
  }

  std::string folder_, why_, image_, type_;
  bool mounted_ = false;
};

// An overlay, as containers and live systems ship files: a lower layer on the usual disk that the
// test fills before mount() (the names it holds, hard links included, come up through the overlay
// as they stand), an upper layer and its work folder on a tmpfs of their own, at folder(). Each mount() starts from an empty upper layer; index=on keeps
// a file's names together when one is copied up, index=off parts them.
class Overlay {
 public:
  // `upperSize`: the bytes the upper layer's tmpfs holds, where the overlay's new files go.
  explicit Overlay(bool index, long upperSize = 64 << 20) : index_(index), upperFs_(Kind::Tmpfs, upperSize) {
    if (!upperFs_.ready()) {
      why_ = upperFs_.why();
      return;
    }
    const std::string base = upperFs_.folder().substr(0, upperFs_.folder().size() - 1);
    lower_ = base + "-lower/";
    folder_ = base + "-merged/";
    ready_ = ::mkdir(lower_.c_str(), 0700) == 0 && ::mkdir(folder_.c_str(), 0700) == 0;
    if (!ready_) why_ = "cannot make a folder: " + std::string(std::strerror(errno));
  }
  ~Overlay() {
    unmount();
    std::error_code ec;
    if (!lower_.empty()) std::filesystem::remove_all(lower_, ec);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::string& lower() const { return lower_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }

  // Mounts the overlay on what the lower layer holds now; false, why() saying so, when it cannot.
  bool mount() {
    unmount();
    std::error_code ec;
    std::filesystem::remove_all(upperFs_.folder() + "upper", ec);
    std::filesystem::remove_all(upperFs_.folder() + "work", ec);
    std::filesystem::create_directories(upperFs_.folder() + "upper");
    std::filesystem::create_directories(upperFs_.folder() + "work");
    const std::string options = "lowerdir=" + lower() + ",upperdir=" + upperFs_.folder() + "upper,workdir=" +
                                upperFs_.folder() + "work,index=" + (index_ ? "on" : "off");
    mounted_ = ::mount("overlay", folder_.c_str(), "overlay", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) why_ = "cannot mount an overlay (" + std::string(std::strerror(errno)) + "); run the tests as root";
    return mounted_;
  }
  void unmount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
  // As FullFolder's: the upper layer filled through the overlay, the names it shows.
  void fill() { FullFolder::fillFolder(folder_); }
  [[nodiscard]] std::vector<std::string> names() const { return FullFolder::namesIn(folder_); }

 private:
  bool index_;
  FullFolder upperFs_;
  std::string lower_, folder_, why_;
  bool ready_ = false, mounted_ = false;
};

// A writer of one file, named by the file it writes in the full folder.
struct Writer {
  const char* name;
  std::function<bool(const std::string& path)> write;
};

// Gives every writer an old file, fills the disk, and checks that each writer answers false,
// leaves its old file byte for byte and leaves no other file behind.
inline void expectEveryWriterFails(FullFolder& fs, const std::vector<Writer>& writers) {
  const std::string old = "old contents\r\n";
  for (const auto& w : writers) std::ofstream(fs.folder() + w.name, std::ios::binary) << old;
  fs.fill();
  std::vector<std::string> expected;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    EXPECT_FALSE(w.write(fs.folder() + w.name));
    EXPECT_EQ(testenv::readFile(fs.folder() + w.name), old);
    expected.push_back(w.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fs.names(), expected);
}

}  // namespace fullfs

// Skips the test with the reason when no full file system can be had; the arguments, if any, are
// the kind and size.
#define FULLFS_OR_SKIP(name, ...)                    \
  fullfs::FullFolder name{__VA_ARGS__};              \
  if (!name.ready()) GTEST_SKIP() << name.why()
