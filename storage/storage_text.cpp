// Number and date texts of the storage layer: the services object's number texts, the calendar.
#include "storage/storage_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/r_base.h"
#include "core/r_date.h"
#include "platform/files.h"

namespace storage_text {
namespace {
const Tos& services() {
  assert(os && "create the services object (createOs) before using storage");
  return *os;
}
}  // namespace

std::string doubleToString(double v, int decimals) { return services().DoubleToString(v, decimals); }

std::string doubleToStr(double v) { return services().DoubleToStr(v); }

double strToDouble(const std::string& s) {
  double d = 0;
  if (services().StrToDouble(s, d)) return d;
  return services().StrToDoubleUK(s);
}

int32_t strToInt(const std::string& s) { return TosNumberText::StrToInt(s); }

bool strAsBool(const std::string& s) { return TosNumberText::StrAsBool(s); }

std::string sqlDateStamp() {
  return createDateman().SQLdatestamp();
}

std::string sqlTimeStamp() {
  return createDateman().SQLtimestamp();
}
void appendCsvField(std::string& out, const std::string& s, bool quoted) {
  if (!quoted && s.find_first_of(",\"\r\n") == std::string::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// As above, quotes doubled a run at a time.
void appendCsvField(platform::TfileSink& out, std::string_view s, bool quoted) {
  if (!quoted && s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(s);
    return;
  }
  out.append('"');
  for (size_t from = 0;;) {
    const size_t quote = s.find('"', from);
    if (quote == std::string_view::npos) {
      out.append(s.substr(from));
      break;
    }
    out.append(s.substr(from, quote + 1 - from));
    out.append('"');
    from = quote + 1;
  }
  out.append('"');
}

size_t sqlIntegerText(int64_t v, char* out) { return static_cast<size_t>(std::to_chars(out, out + 32, v).ptr - out); }

// The engine writes a real as printf's "%!.15g" of its own: 15 significant digits, trailing zeros
// dropped but one kept after the point, the exponent form below 1e-4 and from 1e15 on, with two
// exponent digits at least ("1.0e+15", "1.0e-05"), zero without a sign. Where the shortest digits
// that read back as the same double are 15 or fewer, they are the engine's digits too: the double
// lies far closer to them than to any half-way point of 15 digits.
size_t sqlRealText(double v, char* out) {
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  const double a = std::fabs(v);
  if (!std::isfinite(v) || a >= 1e300 || a < 1e-300) return 0;
  char sci[40];
  const char* end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
  char digits[20];
  int n = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && n < 20) digits[n++] = *p;
  if (n > 15 || p + 2 >= end) return 0;
  const bool negativeExp = p[1] == '-';
  int exp = 0;
  for (const char* d = p + 2; d < end; ++d) exp = exp * 10 + (*d - '0');
  if (negativeExp) exp = -exp;
  char* o = out;
  if (v < 0) *o++ = '-';
  if (exp < -4 || exp > 14) {
    *o++ = digits[0];
    *o++ = '.';
    if (n == 1) *o++ = '0';
    for (int i = 1; i < n; ++i) *o++ = digits[i];
    *o++ = 'e';
    *o++ = exp < 0 ? '-' : '+';
    int e = std::abs(exp);
    if (e >= 100) {
      *o++ = static_cast<char>('0' + e / 100);
      e %= 100;
    }
    *o++ = static_cast<char>('0' + e / 10);
    *o++ = static_cast<char>('0' + e % 10);
  } else if (exp < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = exp + 1; i < 0; ++i) *o++ = '0';
    for (int i = 0; i < n; ++i) *o++ = digits[i];
  } else {
    for (int i = 0; i <= exp; ++i) *o++ = i < n ? digits[i] : '0';
    *o++ = '.';
    if (n <= exp + 1) *o++ = '0';
    for (int i = exp + 1; i < n; ++i) *o++ = digits[i];
  }
  return static_cast<size_t>(o - out);
}

}  // namespace storage_text
