// Whether this build runs under AddressSanitizer or ThreadSanitizer: GCC says so in macros of its
// own, clang 14 only through __has_feature. Tests that wait or draw more than the checks need
// scale down or wait longer where KESTROVA_SANITIZED is defined.
#pragma once
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTROVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTROVA_SANITIZED 1
#endif
#endif
