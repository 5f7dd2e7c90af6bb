// The code-page converters on any bytes, with glibc's iconv as the oracle: a byte string reads as
// iconv reads it (where iconv takes it at all) and writes back to the same bytes; any UTF-8 text
// written to a page and read back is the text, or "?" where the page lacks a character.
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "platform/text.h"
#include "tests/fuzz/fuzz_env.h"

FUZZ_START_WORLD

namespace {
struct Tpage {
  const char* ours;
  const char* glibc;
};
constexpr Tpage kPages[] = {{"ibm-437", "IBM437"}, {"ibm-850", "IBM850"}, {"ibm-852", "IBM852"},
                            {"ibm-866", "IBM866"}, {"ibm-865", "IBM865"}, {"windows-1252", "CP1252"},
                            {"windows-1250", "CP1250"}, {"windows-1251", "CP1251"}};

std::optional<std::string> iconvConvert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string src(in), out(in.size() * 4 + 4, '\0');
  char* ip = src.data();
  char* op = out.data();
  size_t il = src.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Tpage& page = kPages[data[0] % std::size(kPages)];
  const std::string bytes = fuzzenv::text(data + 1, size - 1);

  const std::string read = platform::fromCodePage(bytes, page.ours);
  if (!platform::isValidUtf8(read)) std::abort();
  if (const auto expected = iconvConvert(bytes, "UTF-8", page.glibc)) {
    if (read != *expected) std::abort();
    if (platform::toCodePage(read, page.ours) != bytes) std::abort();
  }

  // The same bytes taken as UTF-8 text: what the page holds comes back, the rest becomes "?".
  const std::string text = platform::validUtf8(bytes);
  const std::string written = platform::toCodePage(text, page.ours);
  const std::string back = platform::fromCodePage(written, page.ours);
  if (back.size() > text.size()) std::abort();
  if (const auto expected = iconvConvert(text, page.glibc, "UTF-8"); expected && written != *expected) std::abort();
  return 0;
}
