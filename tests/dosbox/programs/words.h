// What the DOSBox test programs share: words of a command tail, numbers in
// and out, and a file written whole. Small and freestanding, over the DOS
// run-time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace haldup::dosbox_test {

// The next word of `rest`, blanks and tabs skipped before it; `rest` keeps
// what follows the word. Empty at the end.
std::string_view NextWord(std::string_view& rest);

// The whole run of a test program that does one act for each word of its
// command tail, in turn: status 0 when it did every one, 1 at the first word
// it could not do (nothing after it is done).
int DoEachWord(bool (*act)(std::string_view word));

// The next field of `rest` up to `separator` (or the end); `rest` keeps what
// follows the separator.
std::string_view NextField(std::string_view& rest, char separator);

// A number in `base` (10 or 16), with a leading '-' when `negative` is given;
// false when `text` is not one.
bool ParseNumber(std::string_view text, unsigned base, uint64_t* value, bool* negative = nullptr);

// Decimal digits of `value` (a '-' before a negative one) into `out`, which
// holds at least 21 bytes; yields their count.
size_t FormatUnsigned(uint64_t value, char* out);
size_t FormatSigned(int64_t value, char* out);

// A line of text: holds up to kLineBytes bytes and writes them to a handle.
class Line {
 public:
  static constexpr size_t kLineBytes = 256;
  Line& Text(std::string_view text);
  Line& Number(int64_t value);
  Line& Unsigned(uint64_t value);
  Line& Char(char c);
  std::string_view view() const { return std::string_view(bytes_, size_); }
  // Writes the line and CR LF to `handle` (1: standard output).
  void WriteTo(uint16_t handle);

 private:
  char bytes_[kLineBytes];
  size_t size_ = 0;
};

// A text field of a case's command line with '~' for each blank, up to 128
// bytes.
class Text {
 public:
  explicit Text(std::string_view field) {
    for (char c : field) {
      if (size_ < sizeof bytes_) bytes_[size_++] = c == '~' ? ' ' : c;
    }
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[128];
  size_t size_ = 0;
};

// Creates `name` holding `bytes`; DOS's error code, 0 when written whole.
uint16_t WriteWholeFile(std::string_view name, std::string_view bytes);

}  // namespace haldup::dosbox_test
