// A file system that is full: a small tmpfs, or an ext2 image (a file system that can reserve no
// room ahead), mounted on a fresh folder and filled to the last byte when the test asks. Mounting
// needs root; where the test may not mount, it skips with a message. The mount lives in a mount
// namespace of the test's own where it can have one, so a crashed test leaves nothing mounted
// behind (and the image's loop device is let go with it).
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace fullfs {

// Ramfs keeps no user attributes (and has no size: it never fills).
enum class Kind { Tmpfs, Ext2, Ramfs };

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
    if (kind == Kind::Ext2) {
      mountImage(pattern, size);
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
  void fill() {
    std::ofstream f(folder_ + "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (f.write(block.data(), block.size()) && f.flush()) {
    }
    f.close();
    // Stream buffering may leave a part block: top it up byte by byte.
    std::ofstream g(folder_ + "filler", std::ios::binary | std::ios::app);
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

  // Every name in the folder but the filler (and ext2's lost+found), sorted.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.path().filename() != "filler" && e.path().filename() != "lost+found")
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // The image is made by the system's own tool and mounted through a loop device.
  void mountImage(const std::string& at, long size) {
    image_ = folder_.substr(0, folder_.size() - 1) + ".img";
    std::ofstream(image_, std::ios::binary).close();
    if (::truncate(image_.c_str(), size) != 0) {
      why_ = "cannot make an image: " + std::string(std::strerror(errno));
      return;
    }
    int status = -1;
    const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    std::string said = testenv::runCommand(path + "mkfs.ext2 -q -F -b 1024 -m 0 '" + image_ + "'", &status);
    if (status != 0) {
      why_ = "cannot make an ext2 image (mkfs.ext2 of e2fsprogs, installed by scripts/setup.sh): " + said;
      return;
    }
    said = testenv::runCommand(path + "mount -o loop,nosuid,nodev -t ext2 '" + image_ + "' '" + at + "'", &status);
    if (status != 0) {
      why_ = "cannot mount an ext2 image (" + said + "); run the tests as root where loop devices may be used";
      return;
    }
    mounted_ = true;
  }

  std::string folder_, why_, image_;
  bool mounted_ = false;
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
