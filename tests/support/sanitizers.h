// Whether the programs under test are built with AddressSanitizer (the tests
// are built as the programs are): HALDUP_SANITIZED_PROGRAMS is defined then.
// A sanitized program maps its shadow memory at start-up and runs frames of
// the sanitizer's own, so limits of memory or stack that the programs' own
// code would meet do not apply to it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HALDUP_SANITIZED_PROGRAMS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALDUP_SANITIZED_PROGRAMS 1
#endif
#endif
