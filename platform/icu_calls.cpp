/*
 * Opens ICU's i18n library by the major version it was built against, binds each call named in
 * KESTROVA_ICU_CALLS into one Tcalls made at the first use of calls(), and converts between UTF-8
 * and UTF-16 through those bound calls. The conversions return an empty string when ICU could not
 * be opened, when the input is empty or when ICU reports a failure.
 */
#include "platform/icu_calls.h"

#include <unicode/uvernum.h>

#include <cstdint>

#include "platform/library_calls.h"

// Two levels, so that a macro argument is expanded before it is stringified:
// U_ICU_VERSION_MAJOR_NUM becomes its number, not its own name.
#define KESTROVA_ICU_TEXT2(x) #x
#define KESTROVA_ICU_TEXT(x) KESTROVA_ICU_TEXT2(x)

namespace platform::icuapi {

const Tcalls& calls() {
  // A function-local static, so the library is opened and bound once, on the first call, and C++
  // makes that first initialisation thread-safe.
  static const Tcalls icu = [] {
    Tcalls c;
    // The i18n library brings the common one with it; a symbol is looked up in both.
    void* h = openLibrary("libicui18n.so." KESTROVA_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM));
    if (!h) return c;
    c.loaded = true;
// `loaded` stays true only if every bind succeeds; a missing symbol does not stop the rest from
// being bound.
#define KESTROVA_ICU_LOAD(name) c.loaded &= bindCall(h, KESTROVA_ICU_TEXT(name), c.name);
    KESTROVA_ICU_CALLS(KESTROVA_ICU_LOAD)
#undef KESTROVA_ICU_LOAD
    return c;
  }();
  return icu;
}

std::u16string toUtf16(std::string_view utf8) {
  const Tcalls& icu = calls();
  if (!icu.loaded || utf8.empty()) return {};
  std::u16string out(utf8.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                           static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // Any failure ICU reports, a too-small buffer among them, gives an empty string rather than a
  // partial one.
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  const Tcalls& icu = calls();
  if (!icu.loaded || utf16.empty()) return {};
  std::string out(utf16.size() * 3, '\0');  // at most three bytes a unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                         reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), 0xFFFD,
                         nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace platform::icuapi
