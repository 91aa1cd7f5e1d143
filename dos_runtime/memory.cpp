// The memory functions that compiled code calls: memcpy, memmove, memset,
// memcmp, memchr, and strlen (the C++ library's char_traits). All the bytes lie in the data segment (DS = ES), whose
// offsets fit 16 bits, so the string instructions work on SI, DI and CX as
// assembled for 16-bit code.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, size_t n) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(n) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t n) {
  if (n == 0 || destination == source) return destination;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  if (d < s || d >= s + n) {
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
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
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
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
