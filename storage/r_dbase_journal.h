// What the table and its journal share inside the dBase module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dbfjournal {
// Writes every byte at the address, trying a short write again, so that a failure (a disk
// filling up) gives the system's reason in errno.
bool pwriteAll(int fd, const char* p, size_t size, int64_t address);

// The name a table is known by on disk: its path with every link resolved (a folder's too), so
// that one table reached by two names has one journal and one lock. The path itself when it
// cannot be resolved.
std::string resolvedPath(const std::string& path);
}  // namespace dbfjournal
