// The memory functions that compiled code calls: memcpy, memmove, memset,
// memcmp, memchr, and strlen (the C++ library's char_traits). All the bytes lie in the data segment (DS = ES), whose
// offsets fit 16 bits, so the string instructions work on SI, DI and CX as
// assembled for 16-bit code.
//
// Copies and fills go four bytes a step (movsd, stosd) and the last 0 to 3
// bytes one at a time: a repeated string instruction costs about the same for
// each step whatever its width, so the rows that the programs copy go in a
// quarter of the steps.
#include <cstddef>
#include <cstdint>

namespace {

// n bytes from s on to d on, upwards; d and s are moved past them.
inline void CopyUp(void*& d, const void*& s, size_t n) {
  size_t fours = n >> 2;
  size_t rest = n & 3;
  asm volatile("rep movsl\n\tmov %3, %%ecx\n\trep movsb"
               : "+D"(d), "+S"(s), "+c"(fours)
               : "r"(rest)
               : "memory");
}

}  // namespace

extern "C" {

void* memcpy(void* destination, const void* source, size_t n) {
  void* d = destination;
  CopyUp(d, source, n);
  return destination;
}

void* memmove(void* destination, const void* source, size_t n) {
  if (n == 0 || destination == source) return destination;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  if (d < s || d >= s + n) {
    void* to = d;
    const void* from = s;
    CopyUp(to, from, n);
  } else {
    // Overlapping with the destination above: copy from the last byte down.
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  }
  return destination;
}

void* memset(void* destination, int value, size_t n) {
  void* d = destination;
  // The byte in each of EAX's four.
  const uint32_t four = static_cast<uint8_t>(value) * 0x01010101u;
  size_t fours = n >> 2;
  size_t rest = n & 3;
  asm volatile("rep stosl\n\tmov %2, %%ecx\n\trep stosb" : "+D"(d), "+c"(fours) : "r"(rest), "a"(four) : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, size_t n) {
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* s, int c, size_t n) {
  auto* p = static_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

}  // extern "C"
