// Inside the file services: the copy of a save's new contents into a file of several names, and
// the finishing of such a copy that a kill or the machine's power cut off (files_inplace.cpp).
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace platform::inplace {
// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// False, errno set, when the folder's entries may not be on disk (see failNextFolderSyncForTesting).
bool fsyncFolder(const std::string& folder);
// The base name a save's side file is named after, when `entry` is ".<base>" `mark` "XXXXXX"
// (six letters or digits).
bool sideFileBase(std::string_view entry, std::string_view mark, std::string& base);

constexpr std::string_view kTemporaryMark = ".~save-";  // a save's temporary
constexpr std::string_view kCopyMark = ".~copy-";       // a copy into a file of several names, under way or cut off
// The extended attribute a file carries while a copy into it is under way or cut off: its record's
// full path. It belongs to that file alone and goes to no other.
constexpr char kCopyAttribute[] = "user.kestrova.copy";
constexpr std::string_view kKeptMark = ".~kept-";       // a cut-off copy whose file has changed since: never removed

// Copies the new contents, whole in the temporary `from` (named `temp`), into the file `target`
// (the file `was` describes) over its own bytes, so that every name of it sees them. The old bytes are kept
// after the new ones in the temporary, renamed as the copy's record, until the copy is whole;
// `temp` is cleared once the record is removed or must stay for the next opening to finish.
// `changed` is set where the file under the name was another than `was` once opened for writing
// (an overlay copies a file of its lower layer up then), nothing written.
bool copyInto(int from, std::string& temp, const std::string& target, const struct stat& was, bool flushToDisk,
              std::string& why, bool* changed = nullptr);

// Finishes every cut-off copy into the file at `target` (a regular file, `ino`) whose record
// stands beside it or is named by the file's mark, once no save holds the file. Returns what was
// done where it was not the plain finishing (a record set aside), else empty.
std::string finishCopiesInto(const std::string& target, ino_t ino);
// Why the file at `target` (`st`) still holds a write under way, cut off or not finished (empty
// when it holds none).
std::string unfinishedWrite(const std::string& target, const struct stat& st);
}  // namespace platform::inplace
