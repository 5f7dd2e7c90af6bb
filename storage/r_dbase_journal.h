// What the table and its journal share inside the dBase module.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dbfjournal {
// Writes every byte at the address, trying a short write again, so that a failure (a disk
// filling up) gives the system's reason in errno.
bool pwriteAll(int fd, const char* p, size_t size, int64_t address);
// Runs the probe a test set with Tdbf::beforeTableWriteForTesting, once.
void beforeTableWrite();
}  // namespace dbfjournal
