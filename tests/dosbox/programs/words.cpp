/*
 * Walks a command tail by shrinking the caller's view from the front, so words and fields are
 * views into the original bytes and nothing is copied. Numbers are turned to digits in small stack
 * buffers, then gathered in a Line before DOS is called. Failures come back as a false, a status
 * or an error code.
 */
#include "tests/dosbox/programs/words.h"

#include "dos_runtime/dos_calls.h"
#include "dos_runtime/program.h"

namespace haldup::dosbox_test {

using namespace dos_runtime;

std::string_view NextWord(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) ++start;
  size_t end = start;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
  std::string_view word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

int DoEachWord(bool (*act)(std::string_view word)) {
  std::string_view rest = CommandTail();
  // NextWord skips blanks first, so an empty word can only mean the tail is used up.
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    if (!act(word)) return 1;
  }
  return 0;
}

std::string_view NextField(std::string_view& rest, char separator) {
  size_t end = 0;
  while (end < rest.size() && rest[end] != separator) ++end;
  std::string_view field = rest.substr(0, end);
  // Steps over the separator too, if there is one: "a::b" gives "a", "", "b".
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return field;
}

bool ParseNumber(std::string_view text, unsigned base, uint64_t* value, bool* negative) {
  if (negative != nullptr) {
    *negative = !text.empty() && text[0] == '-';
    if (*negative) text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    // Letters up to F were taken above whatever the base, so this refuses 'A' in base 10.
    if (digit >= base) return false;
    v = v * base + digit;
  }
  *value = v;
  return true;
}

size_t FormatUnsigned(uint64_t value, char* out) {
  char digits[20];
  size_t n = 0;
  // Runs at least once, so 0 gives "0"; the digits come lowest first, 305 as 5, 0, 3.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

size_t FormatSigned(int64_t value, char* out) {
  if (value >= 0) return FormatUnsigned(static_cast<uint64_t>(value), out);
  out[0] = '-';
  // Negated as unsigned, since the magnitude of the lowest int64_t, 2^63, does not fit in int64_t.
  return 1 + FormatUnsigned(0 - static_cast<uint64_t>(value), out + 1);
}

Line& Line::Text(std::string_view text) {
  for (char c : text) Char(c);
  return *this;
}

Line& Line::Char(char c) {
  // Bytes past kLineBytes are dropped, so a long line is cut short.
  if (size_ < kLineBytes) bytes_[size_++] = c;
  return *this;
}

Line& Line::Number(int64_t value) {
  char digits[21];
  return Text(std::string_view(digits, FormatSigned(value, digits)));
}

Line& Line::Unsigned(uint64_t value) {
  char digits[21];
  return Text(std::string_view(digits, FormatUnsigned(value, digits)));
}

void Line::WriteTo(uint16_t handle) {
  Write(handle, bytes_, size_);
  Write(handle, "\r\n", 2);
}

uint16_t WriteWholeFile(std::string_view name, std::string_view bytes) {
  DosResult file = Create(name, 0);
  if (!file.ok()) return file.error;
  auto handle = static_cast<uint16_t>(file.value);
  DosResult written = Write(handle, bytes.data(), bytes.size());
  // Closed before either result is judged, so a failed write still gives the handle back.
  DosResult closed = Close(handle);
  if (!written.ok()) return written.error;
  // DOS reports a full disk as a short count without an error; 0xFFFF stands for that here.
  if (written.value != bytes.size()) return 0xFFFF;
  return closed.error;
}

}  // namespace haldup::dosbox_test
